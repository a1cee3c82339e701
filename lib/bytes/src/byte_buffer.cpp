#include "bytes/byte_buffer.h"

#include <new>

namespace grim {

bool ByteBuffer::allocate(std::size_t size) {
  release();  // the old block goes before the new one is asked for
  data_.reset(new (std::nothrow) std::uint8_t[size]);
  size_ = data_ ? size : 0;
  return data_ != nullptr;
}

bool ByteBuffer::allocate_zeroed(std::size_t size) {
  release();
  data_.reset(new (std::nothrow) std::uint8_t[size]());
  size_ = data_ ? size : 0;
  return data_ != nullptr;
}

void ByteBuffer::release() {
  data_.reset();
  size_ = 0;
}

}  // namespace grim
