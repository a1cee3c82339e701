#pragma once

// The one way to ask for a buffer that may not be there: allocate() reports a
// refused allocation as false instead of throwing, so the caller can print
// its own message with the size it asked for. The memory comes from
// allocate_block, so that large buffers get huge pages where the system has
// them (the texture converter's pixel buffers rely on that for their speed).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace grim {

// Gives a ByteBuffer's block back with the size it was asked for.
struct BlockRelease {
  std::size_t size = 0;
  void operator()(std::uint8_t* block) const;
};

class ByteBuffer {
 public:
  // `size` bytes, contents undefined (callers write what they later read).
  // False, with the buffer empty, when the system refuses.
  bool allocate(std::size_t size);
  // The same, every byte zero.
  bool allocate_zeroed(std::size_t size);
  void release();

  std::span<std::uint8_t> span() { return {data_.get(), size_}; }
  std::span<const std::uint8_t> span() const { return {data_.get(), size_}; }
  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return data_ == nullptr; }

 private:
  std::unique_ptr<std::uint8_t[], BlockRelease> data_;
  std::size_t size_ = 0;
};

}  // namespace grim
