// refpack_decode on any bytes. The first two bytes choose the destination's
// capacity, which is allocated exactly, so a sanitizer sees a write one byte
// too far; the rest is the stream. Every result is held against a plain
// byte-by-byte decoding of the same stream, and against the decoder's
// earlier form (tests/lib/refpack/reference): the same status, counts and
// bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "refpack/refpack.h"
#include "reference/refpack_decode_reference.h"

namespace {

// What plain_decode reports, to be held against a RefpackResult. When the stream breaks off,
// consumed and out stand at the end of the last whole command.
struct Plain {
  std::uint32_t header_size = 0;
  bool complete = false;
  std::size_t consumed = 0;
  std::vector<std::uint8_t> out;
};

// The slow, obvious decoder: one byte at a time, every bound checked.
Plain plain_decode(const std::uint8_t* in, std::size_t size, std::size_t capacity) {
  Plain p;
  if (size == 0) return p;
  // Bit 0 of the first byte makes the header 8 bytes long instead of 5; in both, the last three
  // bytes hold the size, highest byte first.
  std::size_t at = (in[0] & 1) ? 8 : 5;
  if (size < at) return p;
  p.header_size = (std::uint32_t{in[at - 3]} << 16) | (std::uint32_t{in[at - 2]} << 8) | in[at - 1];
  for (;;) {
    // Set only between commands, so a command that is cut off or does not fit counts as unread.
    p.consumed = at;
    if (at >= size) return p;
    const unsigned c0 = in[at];
    std::size_t params = 1, literals = 0, length = 0, distance = 0;
    if (c0 < 0x80) {
      if (size - at < 2) return p;
      // For example 0x25 0x10: 1 literal, then a copy of 4 bytes from a distance of 256 + 16 + 1 =
      // 273.
      params = 2, literals = c0 & 3, length = ((c0 >> 2) & 7) + 3, distance = ((c0 & 0x60u) << 3) + in[at + 1] + 1;
    } else if (c0 < 0xC0) {
      if (size - at < 3) return p;
      params = 3, literals = in[at + 1] >> 6, length = (c0 & 0x3F) + 4;
      distance = ((in[at + 1] & 0x3Fu) << 8) + in[at + 2] + 1;
    } else if (c0 < 0xE0) {
      if (size - at < 4) return p;
      params = 4, literals = c0 & 3, length = ((c0 & 0x0Cu) << 6) + in[at + 3] + 5;
      distance = ((c0 & 0x10u) << 12) + (std::size_t{in[at + 1]} << 8) + in[at + 2] + 1;
    } else {
      // 0xE0 to 0xFB carry 4 to 112 literals in steps of 4; 0xFC and up end the stream after 0 to
      // 3 literals.
      literals = c0 < 0xFC ? ((c0 & 0x1F) + 1) * 4 : (c0 & 3);
    }
    // The whole command is checked before any of it is written, so out never holds part of one.
    // The subtraction cannot wrap, as each branch has made sure of its params.
    if (size - at - params < literals || p.out.size() + literals + length > capacity) return p;
    // The distance counts back from the end of this command's literals, so a copy may start inside
    // them.
    if (distance > p.out.size() + literals) return p;
    at += params;
    for (std::size_t i = 0; i < literals; ++i) p.out.push_back(in[at++]);
    // A copy may overlap itself: distance 1 repeats the last byte length times, which needs this
    // byte-by-byte order.
    for (std::size_t i = 0; i < length; ++i) p.out.push_back(p.out[p.out.size() - distance]);
    if (c0 >= 0xFC) {
      p.consumed = at;
      p.complete = true;
      return p;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t capacity = std::size_t{data[0]} | (std::size_t{data[1]} << 8);
  const std::uint8_t* stream = data + 2;
  const std::size_t length = size - 2;
  // For capacity 0 one byte is allocated, but the span handed over is still empty.
  auto destination = std::make_unique<std::uint8_t[]>(capacity == 0 ? 1 : capacity);

  const refpack::RefpackResult result =
      refpack::refpack_decode(std::span(stream, length), std::span(destination.get(), capacity));

  const Plain plain = plain_decode(stream, length, capacity);
  if (result.produced > capacity || result.consumed > length) std::abort();
  // The plain decoder does not tell kinds of failure apart, so only completeness is compared here;
  // the exact status is compared with the reference below.
  if ((result.status == refpack::RefpackStatus::Complete) != plain.complete) std::abort();
  if (result.consumed != plain.consumed || result.produced != plain.out.size()) std::abort();
  if (result.header_size != plain.header_size) std::abort();
  if (result.produced != 0 && std::memcmp(destination.get(), plain.out.data(), result.produced) != 0) std::abort();

  auto reference_destination = std::make_unique<std::uint8_t[]>(capacity == 0 ? 1 : capacity);
  const refpack::RefpackResult reference = refpack::reference::refpack_decode_reference(
      std::span(stream, length), std::span(reference_destination.get(), capacity));
  if (result.status != reference.status || result.consumed != reference.consumed ||
      result.produced != reference.produced || result.header_size != reference.header_size)
    std::abort();
  if (result.produced != 0 && std::memcmp(destination.get(), reference_destination.get(), result.produced) != 0)
    std::abort();
  return 0;
}
