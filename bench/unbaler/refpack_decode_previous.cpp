// The RefPack decoder as it was before the table-driven fast loop: a branch
// per command form, a fast loop that stops 1,156 bytes before the end of the
// destination, and copies of 8 or 16 bytes. Kept here, unchanged apart from
// its name, so that the decoder benchmark can time the two side by side in
// one run.
#include "refpack_decode_previous.h"

#include <cstring>

#include "bytes/byte_fields.h"

namespace refpack::previous {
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

constexpr std::size_t kLongestRun = 112;
constexpr std::size_t kLongestCopy = 1028;

// Repeats `length` earlier output bytes that start `distance` bytes back.
// The result is always that of a byte-by-byte copy in increasing order.
// Blocks are used only where every block reads bytes that are already final:
// with a distance of at least the block size, or, for distances below 8,
// once the first 8 bytes are laid down one by one, from as far back as the
// smallest multiple of the distance that is at least 8 (the pattern repeats
// with that period too). `room` is the space left in the destination from
// `out` on; a block copy may write up to 16 bytes past the end of the copy,
// so blocks are used only where that fits.
std::uint8_t* copy_match(std::uint8_t* out, std::size_t distance, std::size_t length, std::size_t room) {
  const std::uint8_t* from = out - distance;
  std::uint8_t* const end = out + length;
  if (room < length + 16) {
    while (out < end) *out++ = *from++;
    return end;
  }
  if (distance >= 16) {
    do {
      std::memcpy(out, from, 16);
      out += 16;
      from += 16;
    } while (out < end);
    return end;
  }
  if (distance < 8) {
    for (int i = 0; i < 8; ++i) out[i] = from[i];
    out += 8;
    from = out - distance * ((8 + distance - 1) / distance);
  }
  while (out < end) {
    std::memcpy(out, from, 8);
    out += 8;
    from += 8;
  }
  return end;
}

}  // namespace

RefpackResult refpack_decode_previous(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
  RefpackResult result;
  if (source.data() == nullptr) return result;
  if (!refpack::refpack_header_size(source, result.header_size)) {
    result.status = RefpackStatus::SourceTruncated;
    return result;
  }

  const std::uint8_t* in = source.data() + header_length(source[0]);
  const std::uint8_t* const in_end = source.data() + source.size();
  std::uint8_t* const out_start = destination.data();
  std::uint8_t* out = out_start;
  std::uint8_t* const out_end = out_start + destination.size();
  RefpackStatus status = RefpackStatus::Complete;

  // Fast loop: while both sides have room for the largest command and for
  // the block copies' overshoot, only the copy distance needs a test.
  // Literals move in fixed-size blocks (4 bytes, or 16-byte blocks for a
  // run), whose overshoot the next bytes overwrite.
  constexpr std::size_t kFastIn = 4 + kLongestRun + 16;
  constexpr std::size_t kFastOut = kLongestRun + kLongestCopy + 16;
  while (static_cast<std::size_t>(in_end - in) >= kFastIn && static_cast<std::size_t>(out_end - out) >= kFastOut) {
    const Command c = parse(in);
    if (c.stop) break;  // finished below, with its exact literals
    if (c.length == 0) {  // literal run, in 16-byte blocks (one copy of the longest
                          // run becomes a slow string instruction with some compilers)
      for (std::size_t i = 0; i < c.literals; i += 16) std::memcpy(out + i, in + 1 + i, 16);
      in += 1 + c.literals;
      out += c.literals;
      continue;
    }
    if (c.distance > static_cast<std::size_t>(out - out_start) + c.literals) {
      status = RefpackStatus::DistanceTooFar;
      break;
    }
    std::memcpy(out, in + c.params, 4);
    in += c.params + c.literals;
    out += c.literals;
    if (c.distance >= 16 && c.length <= 16) {
      std::memcpy(out, out - c.distance, 16);  // most copies are this short
      out += c.length;
    } else {
      out = copy_match(out, c.distance, c.length, static_cast<std::size_t>(out_end - out));
    }
  }

  // Careful loop: every bound is tested before anything of a command is
  // written, so a faulty command leaves the output as the commands before
  // it made it.
  while (status == RefpackStatus::Complete) {
    const std::size_t in_left = static_cast<std::size_t>(in_end - in);
    const std::size_t out_left = static_cast<std::size_t>(out_end - out);
    if (in_left == 0 || in_left < params_of(in[0])) {
      status = RefpackStatus::SourceTruncated;
      break;
    }
    const Command c = parse(in);
    if (in_left - c.params < c.literals) {
      status = RefpackStatus::SourceTruncated;
      break;
    }
    if (out_left < c.literals + c.length) {
      status = RefpackStatus::OutputOverflow;
      break;
    }
    if (c.distance > static_cast<std::size_t>(out - out_start) + c.literals) {
      status = RefpackStatus::DistanceTooFar;
      break;
    }
    in += c.params;
    if (c.literals != 0) std::memcpy(out, in, c.literals);
    in += c.literals;
    out += c.literals;
    if (c.stop) break;
    if (c.length != 0) out = copy_match(out, c.distance, c.length, out_left - c.literals);
  }

  // On a fault `in` still points at the command that could not be carried out.
  result.consumed = static_cast<std::uint32_t>(in - source.data());
  result.produced = static_cast<std::size_t>(out - out_start);
  result.status = status;
  return result;
}

}  // namespace refpack::previous
