#pragma once

// The converter's pixel, work and pack buffers: owned blocks of a fixed size
// from allocate_block, so that large ones get huge pages where the system
// has them. A refused allocation is an ordinary result, so that the caller
// can print its message with the size it asked for.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "bytes/block_memory.h"

namespace pigmentor {

// Gives a Buffer's memory back to the system.
struct BlockRelease {
  std::size_t size = 0;  // as asked of allocate_block
  void operator()(std::uint8_t* block) const { release_block(block, size); }
};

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
