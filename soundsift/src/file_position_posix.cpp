/*
 * Positions POSIX streams through calls that count in the signed type off_t.
 */
#include <sys/types.h>

#include <limits>

#include "file_position.h"

namespace soundsift {

bool seek_to(std::FILE* file, std::uint64_t offset) {
  // A larger offset would change its value in the cast and seek elsewhere.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// Leaves the stream at its end, so a reader has to seek before it reads.
bool find_file_size(std::FILE* file, std::uint64_t& size) {
  if (::fseeko(file, 0, SEEK_END) != 0) return false;
  const off_t end = ::ftello(file);
  if (end < 0) return false;
  size = static_cast<std::uint64_t>(end);
  return true;
}

}  // namespace soundsift
