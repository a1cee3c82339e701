#include "bytes/byte_buffer.h"

#include <cstring>

#include "bytes/block_memory.h"

namespace grim {

void BlockRelease::operator()(std::uint8_t* block) const { release_block(block, size); }

bool ByteBuffer::allocate(std::size_t size) {
  release();  // the old block goes before the new one is asked for
  data_.reset(static_cast<std::uint8_t*>(allocate_block(size)));
  data_.get_deleter().size = size;
  size_ = data_ ? size : 0;
  return data_ != nullptr;
}

bool ByteBuffer::allocate_zeroed(std::size_t size) {
  if (!allocate(size)) return false;
  std::memset(data_.get(), 0, size);
  return true;
}

void ByteBuffer::release() {
  data_.reset();
  size_ = 0;
}

}  // namespace grim
