#pragma once

// Byte plumbing of the converter: little-endian field readers and writers
// for the fixed headers, the sink that every TGA writer writes through, and
// an owned byte buffer whose allocation failure is an ordinary result.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "pigmentor/platform.h"

namespace pigmentor {

// Where a writer's bytes go: memory in the tests, a checked file in the
// program. A sink remembers a failure itself; writers do not look.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::span<const std::uint8_t> bytes) = 0;
};

// Collects everything written, for tests and the fuzz target.
class MemorySink final : public ByteSink {
 public:
  void write(std::span<const std::uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Writes fields one after the other into a fixed block, 16- and 32-bit
// fields low byte first. A header then reads as one line of fields in
// on-disk order. Writing past the block is a programming error and stops.
class FieldWriter {
 public:
  explicit FieldWriter(std::span<std::uint8_t> block) : block_(block) {}
  FieldWriter& u8(std::uint32_t value) { return put(value, 1); }
  FieldWriter& u16(std::uint32_t value) { return put(value, 2); }
  FieldWriter& u32(std::uint32_t value) { return put(value, 4); }
  FieldWriter& bytes(std::span<const std::uint8_t> raw) {
    for (std::uint8_t b : raw) u8(b);
    return *this;
  }
  std::size_t written() const { return at_; }

 private:
  FieldWriter& put(std::uint32_t value, std::size_t width) {
    for (std::size_t k = 0; k < width; ++k) block_[at_++] = static_cast<std::uint8_t>(value >> (8 * k));
    return *this;
  }
  std::span<std::uint8_t> block_;
  std::size_t at_ = 0;
};

// The reading twin of FieldWriter, over a block that holds the whole header.
class FieldReader {
 public:
  explicit FieldReader(std::span<const std::uint8_t> block) : block_(block) {}
  std::uint8_t u8() { return block_[at_++]; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(get(2)); }
  std::uint32_t u32() { return get(4); }
  template <std::size_t N>
  void bytes(std::uint8_t (&out)[N]) {
    for (auto& b : out) b = u8();
  }

 private:
  std::uint32_t get(std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < width; ++k) value |= std::uint32_t{block_[at_++]} << (8 * k);
    return value;
  }
  std::span<const std::uint8_t> block_;
  std::size_t at_ = 0;
};

// Gives a Buffer's memory back to the system.
struct BlockRelease {
  std::size_t size = 0;  // as asked of allocate_block
  void operator()(std::uint8_t* block) const { release_block(block, size); }
};

// An owned byte buffer of a fixed size, in memory from allocate_block (so
// that large buffers get huge pages where the system has them). allocate()
// reports a refused allocation instead of throwing, so callers can print
// their message.
class Buffer {
 public:
  // Contents undefined (callers write every byte they later read).
  bool allocate(std::size_t size) {
    release();
    data_.reset(static_cast<std::uint8_t*>(allocate_block(size)));
    data_.get_deleter().size = size;
    size_ = data_ ? size : 0;
    return data_ != nullptr;
  }
  // Every byte zero.
  bool allocate_zeroed(std::size_t size) {
    if (!allocate(size)) return false;
    std::memset(data_.get(), 0, size);
    return true;
  }
  void release() {
    data_.reset();
    size_ = 0;
  }
  std::span<std::uint8_t> span() { return {data_.get(), size_}; }
  std::span<const std::uint8_t> span() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return data_ == nullptr; }

 private:
  std::unique_ptr<std::uint8_t[], BlockRelease> data_;
  std::size_t size_ = 0;
};

}  // namespace pigmentor
