/*
 * Turns the bytes of a sound bank into one entry per sound, in the order of its offset table. The
 * tables are checked against the file's size before anything is read from them, and a fault there
 * refuses the whole bank. A fault in a single sound is noted in that entry's error, and the
 * listing goes on. The sound data is not copied: entries view the bank's bytes, which must outlive
 * them.
 */
#include "grimkit/entries.h"

#include <algorithm>

#include "bytes/byte_fields.h"
#include "platform/console.h"
#include "platform/input_file.h"
#include "grimkit/texture_image.h"
#include "sdt/sound_entry.h"
#include "lnk/archive.h"
#include "lnk/archive_writer.h"
#include "lnk/names.h"
#include "refpack/refpack.h"

namespace grimkit {

namespace {

// True when the bank can supply `size` bytes from `offset` on.
bool bank_holds(std::span<const std::uint8_t> bank, std::uint64_t offset, std::uint64_t size) {
  // Subtracting after the first test cannot wrap, whereas offset + size could. In a bank of 100
  // bytes, 20 bytes from offset 90 fail because only 10 are left.
  return offset <= bank.size() && size <= bank.size() - offset;
}

// Fills everything of `entry` that its header gives, checks its format and
// takes its data from `data_at`.
void describe_bank_entry(std::span<const std::uint8_t> bank, const soundsift::SdtEntryHeader& header,
                         std::uint64_t data_at, BankEntry& entry) {
  entry.header = header;
  entry.name = soundsift::entry_base_name(header.name);
  entry.rate = header.sampleRate;
  soundsift::SoundKind kind{};
  if (!soundsift::sound_kind_for(header.formatCode, kind)) {
    // Without a known kind there is no extension to add; the entry keeps its name and rate but
    // gets no data.
    entry.file_name = entry.name;
    entry.error = grim::format_text("unknown sound format (field value: 0x%04X)",
                                    static_cast<unsigned>(header.formatCode));
    return;
  }
  entry.vag = kind == soundsift::SoundKind::Vag;
  entry.file_name = entry.name + std::string(soundsift::extension_for(kind));
  if (!bank_holds(bank, data_at, header.dataSize)) {
    entry.error = grim::format_text("its %u bytes of sound data reach past the end of the file",
                                    static_cast<unsigned>(header.dataSize));
    return;
  }
  entry.data = bank.subspan(static_cast<std::size_t>(data_at), header.dataSize);
}

}  // namespace

// On false, `entries` is empty and `error` says why; true can still leave entries that carry an
// error of their own.
bool list_bank(std::span<const std::uint8_t> bank, soundsift::BankLayout& layout, std::vector<BankEntry>& entries,
               std::string& error) {
  entries.clear();
  grim::MemorySource source(bank);
  if (!soundsift::probe_sdt_bank(source, layout)) {
    error = "not an SDT sound bank";
    return false;
  }
  const std::uint16_t count = grim::load_le16(bank);  // the check read these bytes
  const std::uint64_t offsets_at = 4;
  // Widened to 64 bits before it is used with the file's size; a count of 3 gives 12 bytes, so the
  // offset table ends at 16.
  const std::uint64_t offsets_size = 4 * std::uint64_t{count};
  if (!bank_holds(bank, offsets_at, offsets_size)) {
    error = grim::format_text("damaged bank: its offset table of %u entries reaches past the end of the file",
                              static_cast<unsigned>(count));
    return false;
  }
  // Only the table layout has headers here, one after another: with 3 sounds the third header
  // starts at 16 + 2 * 40 = 96.
  const std::uint64_t headers_at = offsets_at + offsets_size;
  if (layout == soundsift::BankLayout::HeaderTable &&
      !bank_holds(bank, headers_at, soundsift::kEntryHeaderSize * std::uint64_t{count})) {
    error = grim::format_text("damaged bank: its header table of %u entries reaches past the end of the file",
                              static_cast<unsigned>(count));
    return false;
  }

  // Sized up front, so every sound keeps its place in the offset table even when it is damaged.
  entries.resize(count);
  for (std::size_t index = 0; index < count; ++index) {
    const std::uint32_t offset = grim::load_le32(bank, offsets_at + 4 * index);
    BankEntry& entry = entries[index];
    // In this layout the offset leads straight to the sound data, as the header comes from the
    // table.
    if (layout == soundsift::BankLayout::HeaderTable) {
      const auto header = bank.subspan(headers_at + soundsift::kEntryHeaderSize * index).first<soundsift::kEntryHeaderSize>();
      describe_bank_entry(bank, soundsift::parse_entry_header(header), offset, entry);
      continue;
    }
    // Inline: the header lies at the offset, its data right behind the 40
    // header bytes, whatever headerSize says.
    if (!bank_holds(bank, offset, soundsift::kEntryHeaderSize)) {
      // The name lies in the header that cannot be read, so the entry is named by its position,
      // counted from 1.
      entry.name = grim::format_text("(entry %u)", static_cast<unsigned>(index + 1));
      entry.error = grim::format_text("its 40-byte header at offset %u lies outside the file", offset);
      continue;
    }
    const auto header = bank.subspan(offset).first<soundsift::kEntryHeaderSize>();
    // An offset of 100 puts the data at 140. The sum is made in 64 bits, as an offset near the
    // 32-bit limit would otherwise wrap to the file's start and pass the check.
    describe_bank_entry(bank, soundsift::parse_entry_header(header), std::uint64_t{offset} + soundsift::kEntryHeaderSize,
                        entry);
  }
  return true;
}

}  // namespace grimkit
