#pragma once

// Every allocation of a test binary that links counting_new.cpp is counted:
// the peak of live bytes is kept, and any single request above
// kLargestRequest is refused (std::bad_alloc), so a reader that trusts a
// header fails without taking the memory. Under a sanitizer, whose allocator
// cannot be replaced, nothing is counted and the tests skip.

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define GRIM_COUNTING_NEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRIM_COUNTING_NEW 0
#endif
#endif
#ifndef GRIM_COUNTING_NEW
#define GRIM_COUNTING_NEW 1
#endif


namespace grim::test {

constexpr std::size_t kLargestRequest = std::size_t{64} << 20;

// The bytes allocated beyond what was live when the count was reset.
struct Peak {
  std::size_t base = 0;
  Peak();
  std::size_t taken() const;
};

// The largest request refused since the last Peak began.
std::size_t largest_refused();

// A PNG chunk of `type` and `data`, with its CRC.
std::vector<std::uint8_t> png_chunk(const char (&type)[5], const std::vector<std::uint8_t>& data);

// 16384 x 16384 RGBA of 16 bits a sample (2.1 GB of raw image data) whose
// IDAT is the zlib stream of 778 zero bytes: 74 bytes in all.
std::vector<std::uint8_t> huge_png();

// 16384 x 16384 truecolor of 32 bits, run-length, with one run packet of
// 128 pixels: 23 bytes that declare 1 GiB of pixels.
std::vector<std::uint8_t> huge_tga();

}  // namespace grim::test

#define SKIP_UNLESS_COUNTING() \
  if (!GRIM_COUNTING_NEW) GTEST_SKIP() << "the sanitizer's allocator cannot be counted"
