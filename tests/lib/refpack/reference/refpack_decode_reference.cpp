// The RefPack decoder as the programs had it before the decoder with one
// output limit for the whole fast loop: a 16-byte table entry per command
// byte, every bound tested per command, copies of 16 bytes from 16 back and
// 8-byte blocks nearer. Kept unchanged apart from its name (and with the
// header read by the library's refpack_header_size) as the reference that
// the tests, the differential fuzz target and the benchmark hold the
// decoder against: the same status, counts and bytes on every input.
#include "refpack_decode_reference.h"

#include <cstring>

namespace refpack::reference {
namespace {

// Length of the header for a stream whose flag byte is `flags`.
std::size_t header_length(std::uint8_t flags) { return (flags & 0x01) != 0 ? 8 : 5; }

// One command, taken apart by the range of its first byte.
struct Command {
  std::size_t params = 1;    // bytes of the command before its literals
  std::size_t literals = 0;  // literal bytes that follow them
  std::size_t length = 0;    // bytes copied from earlier output (0: no copy)
  std::size_t distance = 0;  // how far back that copy starts
  bool stop = false;
};

// The number of bytes the command starting with `c0` has before its literals.
std::size_t params_of(unsigned c0) {
  if (c0 < 0x80) return 2;
  if (c0 < 0xC0) return 3;
  if (c0 < 0xE0) return 4;
  return 1;
}

// Takes apart the command at `in`, whose params_of(in[0]) bytes must be readable.
Command parse(const std::uint8_t* in) {
  Command c;
  const unsigned c0 = in[0];
  if (c0 < 0x80) {  // 2-byte form
    c.params = 2;
    c.literals = c0 & 0x03;
    c.length = ((c0 >> 2) & 0x07) + 3;
    c.distance = ((c0 & 0x60u) << 3) + in[1] + 1;
  } else if (c0 < 0xC0) {  // 3-byte form
    c.params = 3;
    c.literals = in[1] >> 6;
    c.length = (c0 & 0x3F) + 4;
    c.distance = ((in[1] & 0x3Fu) << 8) + in[2] + 1;
  } else if (c0 < 0xE0) {  // 4-byte form
    c.params = 4;
    c.literals = c0 & 0x03;
    c.length = ((c0 & 0x0Cu) << 6) + in[3] + 5;
    c.distance = ((c0 & 0x10u) << 12) + (std::size_t{in[1]} << 8) + in[2] + 1;
  } else if (c0 < 0xFC) {  // literal run
    c.literals = ((c0 & 0x1F) + 1) * 4;
  } else {  // stop, with up to three trailing literals
    c.literals = c0 & 0x03;
    c.stop = true;
  }
  return c;
}

// The fast loop's view of a command byte: everything that does not depend on
// the parameter bytes, and where in the first four command bytes (read as one
// big-endian word `w`) the rest is found. With it a command is taken apart by
// the same few shifts and masks whatever its form, so the loop does not
// branch on the form. Only the 3-byte form (c0 0x80 to 0xBF) takes literals
// from a parameter byte, the top two bits of c1: bits 22 and 23 of w.
//   literals = literal_base + (3-byte form ? (w >> 22) & 3 : 0)
//   length   = length_base  + (w & length_mask)            (c3)
//   distance = distance_base + ((w >> distance_shift) & distance_mask)
// 16 bytes, so that the table index is a plain shift.
struct FastForm {
  std::uint32_t distance_base = 0;  // the bits of c0, and the + 1
  std::uint16_t distance_mask = 0;
  std::uint16_t length_base = 0;
  // Output room the command needs with the fast loop's slack before the
  // literals and the length that the parameter bytes add.
  std::uint16_t out_need = 0;
  std::uint8_t length_mask = 0;
  std::uint8_t distance_shift = 0;
  std::uint8_t literal_base = 0;
  std::uint8_t advance = 1;  // command bytes and literal_base
  std::uint8_t params = 1;
  bool stop = false;
};

// Room the fast loop keeps free behind each command, for the fixed-size
// blocks that overshoot it: 16 bytes of input behind the literals, and on the
// output side 32 bytes behind the copy (a wide block of up to 31 bytes too
// many, or the literal block when a command has no copy).
constexpr std::size_t kInputSlack = 16;
constexpr std::size_t kOutputSlack = 32;

// A literal run is a copy of length 0; its distance of 32 sends it down the
// wide-copy path, which then writes only scratch (see decode_fast). Runs at
// the very start, where fewer than 32 bytes are out, take the exact path.
constexpr std::uint32_t kRunDistance = 32;

constexpr FastForm fast_form(unsigned c0) {
  FastForm f;
  if (c0 < 0x80) {  // 2-byte form
    f.params = 2;
    f.literal_base = static_cast<std::uint8_t>(c0 & 0x03);
    f.length_base = static_cast<std::uint16_t>(((c0 >> 2) & 0x07) + 3);
    f.distance_base = ((c0 & 0x60u) << 3) + 1;
    f.distance_shift = 16;
    f.distance_mask = 0xFF;
  } else if (c0 < 0xC0) {  // 3-byte form
    f.params = 3;
    f.length_base = static_cast<std::uint16_t>((c0 & 0x3F) + 4);
    f.distance_base = 1;
    f.distance_shift = 8;
    f.distance_mask = 0x3FFF;
  } else if (c0 < 0xE0) {  // 4-byte form
    f.params = 4;
    f.literal_base = static_cast<std::uint8_t>(c0 & 0x03);
    f.length_base = static_cast<std::uint16_t>(((c0 & 0x0Cu) << 6) + 5);
    f.length_mask = 0xFF;
    f.distance_base = ((c0 & 0x10u) << 12) + 1;
    f.distance_shift = 8;
    f.distance_mask = 0xFFFF;
  } else if (c0 < 0xFC) {  // literal run
    f.literal_base = static_cast<std::uint8_t>(((c0 & 0x1F) + 1) * 4);
    f.distance_base = kRunDistance;
  } else {  // stop: always left to the exact path
    f.literal_base = static_cast<std::uint8_t>(c0 & 0x03);
    f.stop = true;
  }
  f.advance = static_cast<std::uint8_t>(f.params + f.literal_base);
  f.out_need = static_cast<std::uint16_t>(f.literal_base + f.length_base + kOutputSlack);
  return f;
}

static_assert(sizeof(FastForm) == 16);

struct FastForms {
  FastForm form[256];
};

constexpr FastForms make_fast_forms() {
  FastForms t;
  for (unsigned c0 = 0; c0 < 256; ++c0) t.form[c0] = fast_form(c0);
  return t;
}

constexpr FastForms kFastForms = make_fast_forms();

void copy16(std::uint8_t* to, const std::uint8_t* from) { std::memcpy(to, from, 16); }

// For a distance d below 8: the index of the byte (within the d bytes before
// the copy) that each byte of an 8-byte pattern block repeats, i % d, and
// the largest multiple of d that fits into 8, at which the block is stored
// again so that every store continues the pattern.
struct ShortPatterns {
  std::uint8_t index[8][8] = {};
  std::uint8_t step[8] = {};
};

constexpr ShortPatterns make_short_patterns() {
  ShortPatterns p;
  for (unsigned d = 1; d < 8; ++d) {
    for (unsigned i = 0; i < 8; ++i) p.index[d][i] = static_cast<std::uint8_t>(i % d);
    p.step[d] = static_cast<std::uint8_t>(8 / d * d);
  }
  return p;
}

constexpr ShortPatterns kShortPatterns = make_short_patterns();

void copy8(std::uint8_t* to, const std::uint8_t* from) { std::memcpy(to, from, 8); }

// Repeats `length` bytes from `distance` (1 to 15) back, where the copy reads
// bytes that it writes itself. From 8 bytes back on, 8-byte blocks each read
// only bytes written before them; closer, an 8-byte block of the repeating
// pattern is built from the `distance` bytes before `out` and stored every
// step bytes. May write up to 7 bytes past the copy.
void copy_near(std::uint8_t* out, std::size_t distance, std::size_t length) {
  const std::uint8_t* from = out - distance;
  if (distance >= 8) {
    for (std::size_t done = 0; done < length; done += 8) copy8(out + done, from + done);
    return;
  }
  const std::uint8_t* index = kShortPatterns.index[distance];
  std::uint8_t block[8];
  for (int i = 0; i < 8; ++i) block[i] = from[index[i]];
  const std::size_t step = kShortPatterns.step[distance];
  for (std::size_t done = 0; done < length; done += step) std::memcpy(out + done, block, 8);
}

// Repeats `length` bytes from `distance` (at least 16) back in 16-byte
// blocks, each of which reads only bytes written before it. The first two
// blocks are always written: most copies are that short. May write up to 31
// bytes past the copy.
void copy_far(std::uint8_t* out, std::size_t distance, std::size_t length) {
  const std::uint8_t* from = out - distance;
  copy16(out, from);
  copy16(out + 16, from + 16);
  for (std::size_t done = 32; done < length; done += 16) copy16(out + done, from + done);
}

// Repeats `length` bytes from `distance` back exactly, one byte at a time in
// increasing order.
void copy_exact(std::uint8_t* out, std::size_t distance, std::size_t length) {
  const std::uint8_t* from = out - distance;
  for (std::size_t i = 0; i < length; ++i) out[i] = from[i];
}

struct Cursor {
  const std::uint8_t* in;
  const std::uint8_t* in_end;
  std::uint8_t* out;
  std::uint8_t* out_start;
  std::uint8_t* out_end;
};

// Room on both sides in which any command fits with the fast loop's slack:
// the longest (a run of 112 behind its command byte; 3 literals and a copy
// of 1,028 on the output side) and the slack.
constexpr std::size_t kRoomyInput = 1 + 112 + kInputSlack;
constexpr std::size_t kRoomyOutput = 3 + 1028 + kOutputSlack;

// Carries out the command at c.in when it is no stop, fits with the fast
// loop's slack on both sides and copies from inside the output; false (with
// nothing written) otherwise. The caller has made sure that 4 bytes are
// readable at c.in, and with `kRoomy` that kRoomyInput and kRoomyOutput
// bytes are left, so that only the distance needs a test.
template <bool kRoomy>
inline bool decode_fast(Cursor& c) {
  const unsigned c0 = c.in[0];
  const FastForm& f = kFastForms.form[c0];
  const std::uint32_t w = (std::uint32_t{c.in[0]} << 24) | (std::uint32_t{c.in[1]} << 16) |
                          (std::uint32_t{c.in[2]} << 8) | std::uint32_t{c.in[3]};
  // Computed from c0 rather than taken from the table: the position of the
  // next command waits on this.
  const std::size_t three_byte_form = (c0 >> 6) == 2;
  const std::size_t more_literals = (w >> 22) & (three_byte_form * 3);
  const std::size_t more_length = w & f.length_mask;
  const std::size_t literals = f.literal_base + more_literals;
  const std::size_t length = f.length_base + more_length;
  const std::size_t distance = f.distance_base + ((w >> f.distance_shift) & f.distance_mask);
  const std::size_t written = static_cast<std::size_t>(c.out - c.out_start);
  if (f.stop || distance > written + literals) return false;
  if constexpr (!kRoomy) {
    const std::size_t in_left = static_cast<std::size_t>(c.in_end - c.in);
    const std::size_t out_left = static_cast<std::size_t>(c.out_end - c.out);
    if (in_left < f.advance + more_literals + kInputSlack || out_left < f.out_need + more_literals + more_length)
      return false;
  }

  const std::uint8_t* from = c.in + f.params;
  c.in += f.advance + more_literals;
  copy16(c.out, from);
  for (std::size_t done = 16; done < literals; done += 16) copy16(c.out + done, from + done);
  c.out += literals;
  if (distance >= 16) {
    copy_far(c.out, distance, length);
  } else {
    copy_near(c.out, distance, length);
  }
  c.out += length;
  return true;
}

// Carries out the command at c.in with every bound tested before anything of
// it is written, so a faulty command leaves the output as the commands before
// it made it. Complete when the command was carried out (c.in is then past
// it, and `stopped` tells whether it was the stop command).
RefpackStatus decode_exact(Cursor& c, bool& stopped) {
  const std::size_t in_left = static_cast<std::size_t>(c.in_end - c.in);
  const std::size_t out_left = static_cast<std::size_t>(c.out_end - c.out);
  if (in_left == 0 || in_left < params_of(c.in[0])) return RefpackStatus::SourceTruncated;
  const Command cmd = parse(c.in);
  if (in_left - cmd.params < cmd.literals) return RefpackStatus::SourceTruncated;
  if (out_left < cmd.literals + cmd.length) return RefpackStatus::OutputOverflow;
  if (cmd.distance > static_cast<std::size_t>(c.out - c.out_start) + cmd.literals)
    return RefpackStatus::DistanceTooFar;
  c.in += cmd.params;
  if (cmd.literals != 0) std::memcpy(c.out, c.in, cmd.literals);
  c.in += cmd.literals;
  c.out += cmd.literals;
  copy_exact(c.out, cmd.distance, cmd.length);
  c.out += cmd.length;
  stopped = cmd.stop;
  return RefpackStatus::Complete;
}

}  // namespace

RefpackResult refpack_decode_reference(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
  RefpackResult result;
  if (source.data() == nullptr) return result;
  if (!refpack_header_size(source, result.header_size)) {
    result.status = RefpackStatus::SourceTruncated;
    return result;
  }

  Cursor c;
  c.in = source.data() + header_length(source[0]);
  c.in_end = source.data() + source.size();
  c.out_start = destination.data();
  c.out = c.out_start;
  c.out_end = c.out_start + destination.size();

  // Each command goes the fast way when it fits with room to spare; the stop
  // command, the last commands before either end and every fault go the
  // exact way.
  RefpackStatus status = RefpackStatus::Complete;
  for (bool stopped = false; !stopped;) {
    const auto in_left = static_cast<std::size_t>(c.in_end - c.in);
    if (in_left >= kRoomyInput && static_cast<std::size_t>(c.out_end - c.out) >= kRoomyOutput) {
      if (decode_fast<true>(c)) continue;
    } else if (in_left >= 4 && decode_fast<false>(c)) {
      continue;
    }
    status = decode_exact(c, stopped);
    if (status != RefpackStatus::Complete) break;
  }

  // On a fault c.in still points at the command that could not be carried out.
  result.consumed = static_cast<std::uint32_t>(c.in - source.data());
  result.produced = static_cast<std::size_t>(c.out - c.out_start);
  result.status = status;
  return result;
}

}  // namespace refpack::reference
