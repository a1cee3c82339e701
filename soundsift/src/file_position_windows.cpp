/*
 * Positions Windows streams through the 64-bit calls, since long has only 32 bits there.
 */
#include <limits>

#include "file_position.h"

namespace soundsift {

bool seek_to(std::FILE* file, std::uint64_t offset) {
  // The signed cast would turn a larger offset negative.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) return false;
  return ::_fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
}

// Leaves the stream at its end; `size` changes only on success.
bool find_file_size(std::FILE* file, std::uint64_t& size) {
  if (::_fseeki64(file, 0, SEEK_END) != 0) return false;
  const long long end = ::_ftelli64(file);
  if (end < 0) return false;
  size = static_cast<std::uint64_t>(end);
  return true;
}

}  // namespace soundsift
