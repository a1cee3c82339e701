/*
 * Sizes up, identifies and positions an input stream on POSIX systems. The facts come from the
 * open descriptor, not from a path, so they describe the very file that will be read.
 */
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform.h"

namespace grim::platform {

bool describe_input(std::FILE* file, std::uint64_t& size, FileIdentity& identity, int& error) {
  struct stat facts {};
  if (::fstat(::fileno(file), &facts) != 0) {
    error = errno;
    return false;
  }
  if (S_ISDIR(facts.st_mode)) {
    error = EISDIR;
    return false;
  }
  identity = {static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
  if (S_ISREG(facts.st_mode)) {
    size = static_cast<std::uint64_t>(facts.st_size);
    return true;
  }
  // A device or the like: its size is where a seek to the end lands.
  off_t end = -1;
  // Cleared so that an old error is not reported; a failure that leaves it at 0 becomes ESPIPE.
  errno = 0;
  if (::fseeko(file, 0, SEEK_END) == 0) end = ::ftello(file);
  if (end < 0 || ::fseeko(file, 0, SEEK_SET) != 0) {
    error = errno != 0 ? errno : ESPIPE;
    return false;
  }
  size = static_cast<std::uint64_t>(end);
  return true;
}

int input_open_error(const char*, int error) { return error; }

bool seek_input(std::FILE* file, std::uint64_t offset) {
  // off_t is signed: a larger offset would not survive the cast below, so it is refused first.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    errno = EINVAL;
    return false;
  }
  return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace grim::platform
