/*
 * Serves positioned reads from memory and loads a whole source into one buffer sized beforehand.
 */
#include "bytes/byte_source.h"

#include <cstring>
#include <limits>

namespace grim {

std::size_t MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> into) {
  // Testing the offset first keeps the subtraction below from wrapping and the cast from cutting a
  // 64-bit offset.
  if (offset >= bytes_.size() || into.empty()) return 0;
  const std::size_t available = bytes_.size() - static_cast<std::size_t>(offset);
  const std::size_t count = into.size() < available ? into.size() : available;
  std::memcpy(into.data(), bytes_.data() + offset, count);
  return count;
}

WholeRead read_whole(ByteSource& source, ByteBuffer& buffer) {
  buffer.release();
  const std::uint64_t size = source.size();
  if (size > std::numeric_limits<std::size_t>::max()) return WholeRead::too_large;
  if (!buffer.allocate(static_cast<std::size_t>(size))) return WholeRead::no_memory;
  // A short read drops the buffer, so no partly filled one is left.
  if (!source.read_exact(0, buffer.span()) && size != 0) {
    buffer.release();
    return WholeRead::read_failed;
  }
  return WholeRead::done;
}

}  // namespace grim
