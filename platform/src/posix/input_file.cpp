#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform.h"

namespace grim::platform {

namespace {

// open() refuses a socket with ENXIO, as it does a device that is not there;
// the name tells the two apart.
bool names_a_socket(const char* path) {
  struct stat facts {};
  return ::stat(path, &facts) == 0 && S_ISSOCK(facts.st_mode);
}

}  // namespace

InputOpen open_input(const char* path, std::FILE*& file, std::uint64_t& size, FileIdentity& identity, int& error) {
  // O_NONBLOCK: a FIFO without a writer would otherwise hold the open forever.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    if (error == ENXIO && names_a_socket(path)) return InputOpen::not_regular;
    return InputOpen::failed;
  }
  // What is read is asked of the opened descriptor, never of the name: the
  // name may bear another object by the time it is opened (a FIFO or a device
  // that would hold the run, a folder), and only what was opened is read.
  struct stat facts {};
  if (::fstat(fd, &facts) != 0) {
    error = errno;
    ::close(fd);
    return InputOpen::failed;
  }
  if (!S_ISREG(facts.st_mode)) {
    ::close(fd);
    if (S_ISDIR(facts.st_mode)) {
      error = EISDIR;
      return InputOpen::failed;
    }
    return InputOpen::not_regular;
  }
  // Reads of a regular file never wait; the flag only mattered for the open.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = errno;
    ::close(fd);
    return InputOpen::failed;
  }
  file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    error = errno;
    ::close(fd);
    return InputOpen::failed;
  }
  size = static_cast<std::uint64_t>(facts.st_size);
  identity = {static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
  return InputOpen::opened;
}

bool seek_input(std::FILE* file, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    errno = EINVAL;
    return false;
  }
  return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool current_input_size(std::FILE* file, std::uint64_t& size) {
  struct stat facts {};
  if (::fstat(::fileno(file), &facts) != 0) return false;
  size = static_cast<std::uint64_t>(facts.st_size);
  return true;
}

}  // namespace grim::platform
