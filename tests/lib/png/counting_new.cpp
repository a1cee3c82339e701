/*
 * Replaces the global new and delete with versions that keep a running total of live bytes and its
 * peak, and builds two tiny files whose headers declare enormous pictures. A test starts a Peak,
 * runs a reader on such a file and asks how much was taken or refused. The totals are shared by
 * the whole program.
 */
#include "counting_new.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "bytes/byte_fields.h"
#include "png/png_read.h"

namespace {

using grim::test::kLargestRequest;

// Initialized at compile time, so they are ready for allocations made by other static objects
// before main.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<std::size_t> g_refused{0};  // the largest request refused

#if GRIM_COUNTING_NEW

// Each block carries its size in front of it; 16 bytes keep the alignment
// that malloc gives.
constexpr std::size_t kFront = 16;

// A request for 100 bytes takes 116 from malloc and returns the address 16 bytes in. Checking the
// limit first also keeps size + kFront from overflowing.
void* counted_new(std::size_t size) noexcept {
  if (size > kLargestRequest) {
    g_refused = std::max(g_refused.load(), size);
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(size + kFront));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  const std::size_t live = g_live += size;
  g_peak = std::max(g_peak.load(), live);
  return block + kFront;
}

void counted_delete(void* p) noexcept {
  if (p == nullptr) return;
  auto* block = static_cast<unsigned char*>(p) - kFront;
  g_live -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}
#endif

}  // namespace

namespace grim::test {

using Bytes = std::vector<std::uint8_t>;

// Resets the shared peak, so a second Peak begun while one is in use disturbs the first one's
// result.
Peak::Peak() {
  base = g_live;
  g_peak = base;
  g_refused = 0;
}

std::size_t Peak::taken() const { return g_peak - base; }

std::size_t largest_refused() { return g_refused; }

Bytes png_chunk(const char (&type)[5], const Bytes& data) {
  Bytes out(8 + data.size() + 4);
  grim::store_be32(out, 0, static_cast<std::uint32_t>(data.size()));
  std::copy(type, type + 4, out.begin() + 4);
  std::copy(data.begin(), data.end(), out.begin() + 8);
  // The CRC covers the type and the data but not the length, hence the start at byte 4.
  grim::store_be32(out, 8 + data.size(), static_cast<std::uint32_t>(crc32(0, out.data() + 4, static_cast<uInt>(4 + data.size()))));
  return out;
}

Bytes huge_png() {
  Bytes ihdr(13, 0);
  grim::store_be32(ihdr, 0, 16384);
  grim::store_be32(ihdr, 4, 16384);
  ihdr[8] = 16;
  ihdr[9] = 6;
  const Bytes idat = {0x78, 0x9c, 0x63, 0x60, 0x18, 0x05, 0xa3, 0x60, 0x14, 0x30, 0x30, 0x00, 0x00, 0x03, 0x0a, 0x00, 0x01};
  Bytes file(png::kPngSignature.begin(), png::kPngSignature.end());
  // 8 bytes of signature, 25 of IHDR, 29 of IDAT and 12 of IEND make 74.
  for (const Bytes& c : {png_chunk("IHDR", ihdr), png_chunk("IDAT", idat), png_chunk("IEND", {})})
    file.insert(file.end(), c.begin(), c.end());
  return file;
}

Bytes huge_tga() {
  Bytes file(18, 0);
  file[2] = 10;
  grim::store_le16(file, 12, 16384);
  grim::store_le16(file, 14, 16384);
  file[16] = 32;
  file[17] = 0x20;
  // 0xFF is a run packet: the high bit marks the run, and the low seven bits, 127, stand for 128
  // pixels of the four bytes that follow.
  for (const std::uint8_t b : {0xFF, 1, 2, 3, 4}) file.push_back(b);
  return file;
}


}  // namespace grim::test

#if GRIM_COUNTING_NEW
// All forms are replaced together, because counted_delete steps back 16 bytes and needs a block
// that counted_new made.
void* operator new(std::size_t size) {
  if (void* p = counted_new(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = counted_new(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_new(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_new(size); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_delete(p); }
#endif
