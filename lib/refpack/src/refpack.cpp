#include "refpack/refpack.h"

#include <algorithm>
#include <cstring>

#include "bytes/byte_fields.h"

namespace refpack {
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

// The fast loops' view of a command byte: everything that does not depend
// on the parameter bytes, and where in the first four command bytes (read as
// one big-endian word `w`) the rest is found. With it a command is taken
// apart by the same few shifts and masks whatever its form, so the loops do
// not branch on the form. Only the 3-byte form (c0 0x80 to 0xBF) takes
// literals from a parameter byte, the top two bits of c1: bits 22 and 23 of w.
//   literals = literal_base + (3-byte form ? (w >> 22) & 3 : 0)
//   length   = length_base  + (w & length_mask)            (c3)
//   distance = distance_base + ((w >> distance_shift) & distance_mask)
// 16 bytes, so that the table index is a plain shift.
struct FastForm {
  // The bits of c0, and the + 1. The stop command's is more than the roomy
  // loop ever has behind it (kRoomyWrittenMost), so the distance test that
  // every fast command passes sends it to the exact path without a test of
  // its own.
  std::uint32_t distance_base = 0;
  std::uint16_t distance_mask = 0;
  std::uint16_t length_base = 0;
  std::uint8_t length_mask = 0;
  std::uint8_t distance_shift = 0;
  std::uint8_t literal_base = 0;
  std::uint8_t advance = 1;  // command bytes and literal_base
  std::uint8_t params = 1;
  std::uint8_t unused[3] = {};
};

// Room the fast loops keep free behind each command, for the fixed-size
// blocks that overshoot it: 16 bytes of input behind the literals, and on the
// output side 32 bytes behind the copy (the four blocks of a short copy, or
// the literal block when a command has no copy).
constexpr std::size_t kInputSlack = 16;
constexpr std::size_t kOutputSlack = 32;

// A literal run is a copy of length 0; its distance of 32 sends it down the
// block-copy path, which then writes only scratch (see carry_out). Runs at
// the very start, where fewer than 32 bytes are out, take the exact path.
constexpr std::uint32_t kRunDistance = 32;
// The stop command's distance, and how much output the roomy loop leaves
// behind it at most, so that the stop command fails the distance test there.
constexpr std::uint32_t kStopDistance = 0xFFFFFFFF;
constexpr std::size_t kRoomyWrittenMost = std::size_t{1} << 31;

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
    f.distance_base = kStopDistance;
  }
  f.advance = static_cast<std::uint8_t>(f.params + f.literal_base);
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

// The advances alone, one byte each: the step from one command to the next
// waits on this load, and a 256-byte table of its own is a plain indexed
// byte load that stays in the first-level cache.
struct Advances {
  std::uint8_t advance[256];
};

constexpr Advances make_advances() {
  Advances t{};
  for (unsigned c0 = 0; c0 < 256; ++c0) t.advance[c0] = kFastForms.form[c0].advance;
  return t;
}

constexpr Advances kAdvances = make_advances();

void copy16(std::uint8_t* to, const std::uint8_t* from) { std::memcpy(to, from, 16); }
void copy8(std::uint8_t* to, const std::uint8_t* from) { std::memcpy(to, from, 8); }

std::uint32_t load_be32(const std::uint8_t* in) {
  return (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) | (std::uint32_t{in[2]} << 8) |
         std::uint32_t{in[3]};
}

// The literals that the 3-byte form's second byte adds, the top two bits of
// c1 (bits 22 and 23 of `w`, the first four command bytes read big-endian);
// 0 for every other form. The position of the next command waits on this,
// so it is taken straight from the loaded bytes (a test and a conditional
// move) rather than from a table that itself waits on c0.
std::size_t more_literals_of(std::uint32_t w) {
  const std::size_t top_of_c1 = (w >> 22) & 3;
  return (w >> 30) == 2 ? top_of_c1 : 0;
}

// For a distance d below 8: the mask of the d bytes before the copy in an
// 8-byte word read there, the multiplier that repeats them at every d-th
// byte of the word (1 + 2^8d + 2^16d ..., cut at 64 bits: the copies never
// overlap, so nothing carries), and the largest multiple of d that fits into
// 8, at which the word is stored again so that every store continues the
// pattern.
struct ShortPatterns {
  std::uint64_t mask[8] = {};
  std::uint64_t repeat[8] = {};
  std::uint8_t step[8] = {};
};

constexpr ShortPatterns make_short_patterns() {
  ShortPatterns p;
  for (unsigned d = 1; d < 8; ++d) {
    p.mask[d] = (std::uint64_t{1} << (8 * d)) - 1;
    for (unsigned at = 0; at < 8; at += d) p.repeat[d] |= std::uint64_t{1} << (8 * at);
    p.step[d] = static_cast<std::uint8_t>(8 / d * d);
  }
  return p;
}

constexpr ShortPatterns kShortPatterns = make_short_patterns();

std::uint64_t load_le64(const std::uint8_t* from) {
  std::uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = (word << 8) | from[i];
  return word;
}

void store_le64(std::uint8_t* to, std::uint64_t word) {
  for (int i = 0; i < 8; ++i) to[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

// Repeats `length` bytes from `distance` (1 to 7) back, where the copy reads
// bytes that it writes itself: an 8-byte word of the repeating pattern is
// made from the `distance` bytes before `out` and stored every step bytes.
// The word read there reaches up to 7 bytes into the copy (scratch inside
// the destination, masked off). May write up to 7 bytes past the copy.
void copy_pattern(std::uint8_t* out, std::size_t distance, std::size_t length) {
  const std::uint64_t before = load_le64(out - distance) & kShortPatterns.mask[distance];
  const std::uint64_t block = before * kShortPatterns.repeat[distance];
  const std::size_t step = kShortPatterns.step[distance];
  for (std::size_t done = 0; done < length; done += step) store_le64(out + done, block);
}

// Repeats `length` bytes from `distance` (at least 8) back. Four 8-byte
// blocks are always written, each of which reads only bytes written before
// it: most copies are that short. The rest goes in 16-byte blocks from 16
// back, in 8-byte blocks nearer. May write up to 31 bytes past the copy.
[[gnu::always_inline]] inline void copy_blocks(std::uint8_t* out, std::size_t distance, std::size_t length) {
  const std::uint8_t* from = out - distance;
  copy8(out, from);
  copy8(out + 8, from + 8);
  copy8(out + 16, from + 16);
  copy8(out + 24, from + 24);
  if (length <= 32) return;
  if (distance >= 16) {
    for (std::size_t done = 32; done < length; done += 16) copy16(out + done, from + done);
  } else {
    for (std::size_t done = 32; done < length; done += 8) copy8(out + done, from + done);
  }
}

// Repeats `length` bytes from `distance` back exactly, one byte at a time in
// increasing order.
void copy_exact(std::uint8_t* out, std::size_t distance, std::size_t length) {
  const std::uint8_t* from = out - distance;
  for (std::size_t i = 0; i < length; ++i) out[i] = from[i];
}

// Keeps the compiler from regrouping the additions around it (nothing is
// emitted).
template <typename T>
inline void keep_in_order(T& value) {
#if defined(__GNUC__)
  asm("" : "+r"(value));
#else
  (void)value;
#endif
}

struct Cursor {
  const std::uint8_t* in;
  const std::uint8_t* in_end;
  std::uint8_t* out;
  std::uint8_t* out_start;
  std::uint8_t* out_end;
};

// One command taken apart for the fast loops.
struct FastCommand {
  const std::uint8_t* literals_at;
  std::size_t literals;
  std::size_t length;
  std::size_t distance;
};

// `w`: the first four command bytes read big-endian.
FastCommand take_apart(const std::uint8_t* in, std::uint32_t w, std::size_t more_literals) {
  const FastForm& f = kFastForms.form[in[0]];
  return {in + f.params, f.literal_base + more_literals, f.length_base + std::size_t{w & f.length_mask},
          f.distance_base + std::size_t{(w >> f.distance_shift) & f.distance_mask}};
}

// Writes the literals and the copy of a fast command at `out`, with the
// blocks that overshoot them (the caller has made sure of the room), and
// returns the end of what it made. Always inlined: as a call it spills the
// command to memory and costs a fifth of the speed.
[[gnu::always_inline]] inline std::uint8_t* carry_out(std::uint8_t* out, const FastCommand& cmd) {
  copy16(out, cmd.literals_at);
  for (std::size_t done = 16; done < cmd.literals; done += 16) copy16(out + done, cmd.literals_at + done);
  out += cmd.literals;
  if (cmd.distance >= 8) {
    copy_blocks(out, cmd.distance, cmd.length);
  } else {
    copy_pattern(out, cmd.distance, cmd.length);
  }
  return out + cmd.length;
}

// Room on both sides in which any command fits with the fast loop's slack:
// the longest (a run of 112 behind its command byte; 3 literals and a copy
// of 1,028 on the output side) and the slack.
constexpr std::size_t kRoomyInput = 1 + 112 + kInputSlack;
constexpr std::size_t kRoomyOutput = 3 + 1028 + kOutputSlack;

// No command reads more than 5 stream bytes for every 4 bytes it writes (a
// run of 4 literals behind its command byte is the most; every copying form
// writes more than it reads), so an output limit bounds the input as well.
constexpr std::size_t kMostReadPerFourWritten = 5;

// The output position up to which every command is roomy on both sides,
// whatever the commands are: up to there, kRoomyOutput bytes are left in the
// destination and kRoomyInput in the source, and less than
// kRoomyWrittenMost is written. Null when not even the command at c.in is.
std::uint8_t* roomy_limit(const Cursor& c) {
  const auto in_left = static_cast<std::size_t>(c.in_end - c.in);
  const auto out_left = static_cast<std::size_t>(c.out_end - c.out);
  const auto written = static_cast<std::size_t>(c.out - c.out_start);
  if (in_left < kRoomyInput || out_left < kRoomyOutput || written >= kRoomyWrittenMost) return nullptr;
  const std::size_t by_input = (in_left - kRoomyInput) / kMostReadPerFourWritten * 4;
  return c.out + std::min({out_left - kRoomyOutput, by_input, kRoomyWrittenMost - written});
}

// Carries out commands while the output stays within roomy_limit, so that
// the only test per command is that of its distance (which also stops at
// the stop command). True at the first command that fails that test, with
// c.in at it and nothing of it written; false once the room has run out,
// for good: what is left on both sides only shrinks.
bool decode_roomy(Cursor& c) {
  for (std::uint8_t* limit = roomy_limit(c); limit != nullptr; limit = roomy_limit(c)) {
    const std::uint8_t* in = c.in;
    std::uint8_t* out = c.out;
    do {
      const unsigned c0 = in[0];
      const std::uint32_t w = load_be32(in);
      const std::size_t more_literals = more_literals_of(w);
      const FastCommand cmd = take_apart(in, w, more_literals);
      if (cmd.distance > static_cast<std::size_t>(out - c.out_start) + cmd.literals) {
        c.in = in;
        c.out = out;
        return true;
      }
      // The literals first: they are known before the advance's table load,
      // which then is the last step on the way to the next command (the
      // compiler would otherwise add the two first, one step more).
      in += more_literals;
      keep_in_order(in);
      in += kAdvances.advance[c0];
      out = carry_out(out, cmd);
    } while (out <= limit);
    c.in = in;
    c.out = out;
  }
  return false;
}

// Carries out the command at c.in, near either end, when it is no stop,
// fits with the fast loop's slack on both sides and copies from inside the
// output; false (with nothing written) otherwise. The caller has made sure
// that 4 bytes are readable at c.in.
bool decode_fast_near_end(Cursor& c) {
  const unsigned c0 = c.in[0];
  if (c0 >= 0xFC) return false;  // beyond kRoomyWrittenMost the distance test may pass a stop
  const std::uint32_t w = load_be32(c.in);
  const FastCommand cmd = take_apart(c.in, w, more_literals_of(w));
  if (cmd.distance > static_cast<std::size_t>(c.out - c.out_start) + cmd.literals) return false;
  const auto in_left = static_cast<std::size_t>(c.in_end - c.in);
  const auto out_left = static_cast<std::size_t>(c.out_end - c.out);
  const auto advance = static_cast<std::size_t>(cmd.literals_at - c.in) + cmd.literals;
  if (in_left < advance + kInputSlack || out_left < cmd.literals + cmd.length + kOutputSlack) return false;
  c.in += advance;
  c.out = carry_out(c.out, cmd);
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

bool refpack_header_size(std::span<const std::uint8_t> source, std::uint32_t& size) {
  if (source.empty()) return false;
  const std::size_t header = header_length(source[0]);
  if (source.size() < header) return false;
  size = grim::load_be24(source, header - 3);
  return true;
}

RefpackResult refpack_decode(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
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

  // Commands go the roomy way while they leave room to spare, one by one the
  // fast way near the ends; the stop command and every fault go the exact
  // way.
  RefpackStatus status = RefpackStatus::Complete;
  bool roomy = true;
  for (bool stopped = false; !stopped;) {
    if (roomy) roomy = decode_roomy(c);
    if (static_cast<std::size_t>(c.in_end - c.in) >= 4 && decode_fast_near_end(c)) continue;
    status = decode_exact(c, stopped);
    if (status != RefpackStatus::Complete) break;
  }

  // On a fault c.in still points at the command that could not be carried out.
  result.consumed = static_cast<std::uint32_t>(c.in - source.data());
  result.produced = static_cast<std::size_t>(c.out - c.out_start);
  result.status = status;
  return result;
}

}  // namespace refpack
