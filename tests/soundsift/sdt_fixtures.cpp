/*
 * Builds SDT banks byte by byte from Entry values and derives from those same values the files
 * that extraction should give, without calling the extractor. build_bank lays down the count, the
 * marker and a zeroed offset table, appends headers and data, and fills in the offsets once the
 * positions are known. The bank's numbers are little-endian, while the VAG header in expected_file
 * is big-endian, hence the separate put helpers. MemorySink stands in for the disk: create picks
 * the file that later writes append to.
 */
#include "sdt_fixtures.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace soundsift::fixtures {

namespace {

void put_u16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_u32_be(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

void put_gap(Bytes& out, std::size_t gap) { out.insert(out.end(), gap, 0xEE); }

// A longer name throws rather than being cut, since extra bytes would shift the fields behind it.
// A name of exactly 16 bytes fills the field and leaves no terminating zero.
Bytes name_field(const std::string& name) {
  if (name.size() > 16) throw std::invalid_argument("entry name longer than 16 bytes");
  Bytes field(name.begin(), name.end());
  field.resize(16, 0);
  return field;
}

}  // namespace

void set_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// The parts add up to 4 + 4 + 16 + 2 + 2 + 12 = 40 bytes. entry.headerSize only changes the stored
// number, not how many bytes are written, and entry.dataSize lets the header claim a length that
// the data doesn't have.
Bytes header_bytes(const Entry& entry) {
  Bytes out;
  put_u32(out, entry.headerSize);
  put_u32(out, entry.dataSize.value_or(static_cast<std::uint32_t>(entry.data.size())));
  append(out, name_field(entry.name));
  put_u16(out, entry.sampleRate);
  put_u16(out, entry.formatCode);
  // The tail is not interpreted; fill it so that a reader using it would show.
  for (std::uint8_t i = 0; i < 12; ++i) out.push_back(static_cast<std::uint8_t>(0xA0 + i));
  return out;
}

Bank build_bank(const BankPlan& plan) {
  const std::size_t count = plan.entries.size();
  Bank bank;
  // The count field has 16 bits, so a plan with more than 65535 entries would store a wrapped
  // count.
  put_u16(bank.bytes, static_cast<std::uint16_t>(count));
  put_u16(bank.bytes, plan.layout == Layout::InlineHeaders ? 0 : 12345);
  for (std::size_t i = 0; i < count; ++i) put_u32(bank.bytes, 0);  // filled in below
  bank.offsets.assign(count, 0);

  // Headers stay in table order even when the plan is reversed; only the data moves.
  if (plan.layout == Layout::HeaderTable)
    for (const Entry& entry : plan.entries) append(bank.bytes, header_bytes(entry));

  std::vector<std::size_t> placement(count);
  std::iota(placement.begin(), placement.end(), std::size_t{0});
  if (plan.reversed) std::reverse(placement.begin(), placement.end());

  for (std::size_t index : placement) {
    const Entry& entry = plan.entries[index];
    put_gap(bank.bytes, plan.gap);
    // Taken after the gap and before the header, so it points at the header inline and at the data
    // in the table layout. Two inline entries with 30 and 20 data bytes and no gap land at 12 and
    // 82; reversed, entry 1 is at 12 and entry 0 at 72.
    bank.offsets[index] = static_cast<std::uint32_t>(bank.bytes.size());
    if (plan.layout == Layout::InlineHeaders) append(bank.bytes, header_bytes(entry));
    append(bank.bytes, entry.data);
  }
  for (std::size_t i = 0; i < count; ++i) set_u32(bank.bytes, 4 + 4 * i, bank.offsets[i]);
  return bank;
}

std::string expected_file_name(const Entry& entry) {
  const std::string field(entry.name.c_str());  // up to the first zero byte
  // Cut at the first dot, so "A.VAG" becomes "A.vag"; without a dot, find gives npos and the whole
  // name stays.
  return field.substr(0, field.find('.')) + (entry.formatCode == kVag ? ".vag" : ".mp2");
}

Bytes expected_file(const Entry& entry) {
  Bytes out;
  // A VAG file gets 4 + 8 + 4 + 4 + 10 + 2 + 16 = 48 bytes ahead of its data, with the data size
  // at 12 and the rate at 16. Other formats are the data alone.
  if (entry.formatCode == kVag) {
    const std::string magic = "VAGp";
    out.insert(out.end(), magic.begin(), magic.end());
    out.insert(out.end(), 8, 0);
    put_u32_be(out, static_cast<std::uint32_t>(entry.data.size()));
    put_u32_be(out, entry.sampleRate);
    const std::string maker = "Brannoxvel";
    out.insert(out.end(), maker.begin(), maker.end());
    out.insert(out.end(), 2, 0);
    append(out, name_field(std::string(entry.name.c_str())));
  }
  append(out, entry.data);
  return out;
}

Bytes vag_square_wave(std::size_t blocks) {
  // Each 16-byte block: shift 0 / filter 0, flags, then 28 four-bit samples.
  // Filter 0 plays the samples as they are, so full-scale nibbles 0x7 and 0x9
  // (+7 and -7) give a square wave of 14 samples per half period.
  Bytes out;
  for (std::size_t block = 0; block < blocks; ++block) {
    out.push_back(0x00);
    // Only the last block carries the end flag; with zero blocks the result is empty and has none.
    out.push_back(block + 1 == blocks ? 0x01 : 0x00);
    const std::uint8_t nibbles = block % 2 == 0 ? 0x77 : 0x99;
    out.insert(out.end(), 14, nibbles);
  }
  return out;
}

Bytes silent_mp2_frames(std::size_t frames) {
  // Header FF FD 44 C0: sync, MPEG-1, Layer II, no CRC; 64 kbit/s, 48 kHz, no
  // padding; single channel. 144 * 64000 / 48000 = 192 bytes per frame. All
  // bit allocations zero: no samples are coded, so the frame is silence.
  Bytes out;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const Bytes header = {0xFF, 0xFD, 0x44, 0xC0};
    append(out, header);
    out.insert(out.end(), 192 - header.size(), 0);
  }
  return out;
}

// samples_test compares the stored sample files with these plans byte for byte, so a change here
// also needs the files written anew.
std::vector<SampleBank> sample_banks() {
  SampleBank voice{"VOICE.SDT", {}};
  voice.plan.layout = Layout::InlineHeaders;
  voice.plan.entries = {
      {.name = "BOOM.VAG", .formatCode = kVag, .sampleRate = 22050, .data = vag_square_wave(64)},
      {.name = "HELLO", .formatCode = kVag, .sampleRate = 44100, .data = vag_square_wave(32)},
      {.name = "THEME.MP2", .formatCode = kMp2, .sampleRate = 48000, .data = silent_mp2_frames(4)},
  };

  SampleBank music{"MUSIC.SDT", {}};
  music.plan.layout = Layout::HeaderTable;
  // Reversal and gap make the offsets run backwards: headers end at 136, so entry 2 starts at 144,
  // entry 1 at 536 and entry 0 at 800.
  music.plan.reversed = true;
  music.plan.gap = 8;
  music.plan.entries = {
      {.name = "FANFARE", .formatCode = kMp2Alt, .sampleRate = 48000, .data = silent_mp2_frames(3)},
      {.name = "DRIP.VAG", .formatCode = kVag, .sampleRate = 11025, .data = vag_square_wave(16)},
      {.name = "SIXTEENCHARSNAME", .formatCode = kMp2, .sampleRate = 48000,
       .data = silent_mp2_frames(2)},
  };
  return {voice, music};
}

bool MemorySink::create(const std::string& path) {
  if (fail_create) {
    error_ = "Permission denied";
    return false;
  }
  current_ = path;
  // Creating a path again empties its file, though `created` then lists it twice.
  files[path].clear();
  created.push_back(path);
  return true;
}

bool MemorySink::write(std::span<const std::uint8_t> bytes) {
  // A failing write stores nothing, so the file keeps what earlier writes gave it.
  if (fail_write) {
    error_ = "No space left on device";
    return false;
  }
  Bytes& file = files[current_];
  file.insert(file.end(), bytes.begin(), bytes.end());
  return true;
}

bool MemorySink::close() {
  if (fail_close) {
    error_ = "Input/output error";
    return false;
  }
  return true;
}

}  // namespace soundsift::fixtures
