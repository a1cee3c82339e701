#include "unbaler/refpack.h"

#include <cstring>

namespace unbaler {
namespace {

// Length of the header for a stream whose flag byte is `flags`.
std::size_t header_length(std::uint8_t flags) { return (flags & 0x01) != 0 ? 8 : 5; }

std::uint32_t read_be24(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[2];
}

// Repeats `length` earlier output bytes that start `distance` bytes back.
// The result is always that of a byte-by-byte copy in increasing order:
// blocks are used only where every block reads bytes that are already final,
// that is where the distance is at least the block size. `room` is the space
// left in the destination from `out` on; a block copy may write up to one
// block past the end of the copy, so it is used only where that fits.
std::uint8_t* copy_match(std::uint8_t* out, std::size_t distance, std::size_t length,
                         std::size_t room) {
  const std::uint8_t* from = out - distance;
  std::uint8_t* const end = out + length;
  if (distance >= 16 && room >= length + 16) {
    do {
      std::memcpy(out, from, 16);
      out += 16;
      from += 16;
    } while (out < end);
  } else if (distance >= 8 && room >= length + 8) {
    do {
      std::memcpy(out, from, 8);
      out += 8;
      from += 8;
    } while (out < end);
  } else if (distance == 1) {
    std::memset(out, *from, length);
  } else {
    while (out < end) *out++ = *from++;
  }
  return end;
}

}  // namespace

bool refpack_header_size(const std::uint8_t* source, std::size_t source_length,
                         std::uint32_t& size) {
  if (source == nullptr || source_length == 0) return false;
  const std::size_t header = header_length(source[0]);
  if (source_length < header) return false;
  size = read_be24(source + header - 3);
  return true;
}

std::uint32_t refpack_decode(const std::uint8_t* source, std::size_t source_length,
                             std::uint32_t* consumed, std::uint8_t* destination,
                             std::size_t destination_capacity, RefpackReport* report) {
  RefpackReport unused;
  RefpackReport& outcome = report != nullptr ? *report : unused;
  outcome = RefpackReport{};
  if (consumed != nullptr) *consumed = 0;

  std::uint32_t size = 0;
  if (source == nullptr) return 0;
  if (!refpack_header_size(source, source_length, size)) {
    outcome.status = RefpackStatus::SourceTruncated;
    return 0;
  }

  const std::uint8_t* in = source + header_length(source[0]);
  const std::uint8_t* const in_end = source + source_length;
  std::uint8_t* out = destination;
  std::uint8_t* const out_end = destination + destination_capacity;
  RefpackStatus status = RefpackStatus::Complete;

  for (;;) {
    // Every test below is made before anything of the command is written, so
    // a faulty command leaves the output as the commands before it made it.
    const std::size_t in_left = static_cast<std::size_t>(in_end - in);
    const std::size_t out_left = static_cast<std::size_t>(out_end - out);
    if (in_left == 0) {
      status = RefpackStatus::SourceTruncated;
      break;
    }
    const unsigned c0 = in[0];
    std::size_t params = 1;
    std::size_t literals = 0;
    std::size_t length = 0;
    std::size_t distance = 0;
    bool stop = false;

    if (c0 < 0x80) {  // 2-byte form
      params = 2;
      if (in_left < params) {
        status = RefpackStatus::SourceTruncated;
        break;
      }
      literals = c0 & 0x03;
      length = ((c0 >> 2) & 0x07) + 3;
      distance = ((c0 & 0x60u) << 3) + in[1] + 1;
    } else if (c0 < 0xC0) {  // 3-byte form
      params = 3;
      if (in_left < params) {
        status = RefpackStatus::SourceTruncated;
        break;
      }
      literals = in[1] >> 6;
      length = (c0 & 0x3F) + 4;
      distance = ((in[1] & 0x3Fu) << 8) + in[2] + 1;
    } else if (c0 < 0xE0) {  // 4-byte form
      params = 4;
      if (in_left < params) {
        status = RefpackStatus::SourceTruncated;
        break;
      }
      literals = c0 & 0x03;
      length = ((c0 & 0x0Cu) << 6) + in[3] + 5;
      distance = ((c0 & 0x10u) << 12) + (std::size_t{in[1]} << 8) + in[2] + 1;
    } else if (c0 < 0xFC) {  // literal run
      literals = ((c0 & 0x1F) + 1) * 4;
    } else {  // stop, with up to three trailing literals
      literals = c0 & 0x03;
      stop = true;
    }

    if (in_left - params < literals) {
      status = RefpackStatus::SourceTruncated;
      break;
    }
    if (out_left < literals + length) {
      status = RefpackStatus::OutputOverflow;
      break;
    }
    if (distance > static_cast<std::size_t>(out - destination) + literals) {
      status = RefpackStatus::DistanceTooFar;
      break;
    }

    in += params;
    if (literals <= 4 && in_left - params >= 4 && out_left >= 4) {
      std::memcpy(out, in, 4);  // a short fixed copy; the match below overwrites the rest
    } else if (literals != 0) {
      std::memcpy(out, in, literals);
    }
    in += literals;
    out += literals;
    if (stop) break;
    if (length != 0) out = copy_match(out, distance, length, out_left - literals);
  }

  if (consumed != nullptr) {
    // On a fault `in` still points at the command that could not be carried out.
    *consumed = static_cast<std::uint32_t>(in - source);
  }
  outcome.status = status;
  outcome.produced = static_cast<std::size_t>(out - destination);
  return size;
}

const char* refpack_status_text(RefpackStatus status) {
  switch (status) {
    case RefpackStatus::Complete:
      return "";
    case RefpackStatus::SourceTruncated:
      return "it runs past its stored bytes without a stop command";
    case RefpackStatus::OutputOverflow:
      return "it would write past the end of the entry";
    case RefpackStatus::DistanceTooFar:
      return "it copies from before the start of the entry";
  }
  return "";
}

}  // namespace unbaler
