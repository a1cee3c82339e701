/*
 * Sizes up, identifies and positions an input stream on Windows, and turns the error of a refused
 * open into the one reported for folders. The size comes from the C library, the identity from the
 * system handle beneath the same descriptor.
 */
#include <windows.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform.h"

namespace grim::platform {

bool describe_input(std::FILE* file, std::uint64_t& size, FileIdentity& identity, int& error) {
  const int fd = ::_fileno(file);
  struct _stat64 facts {};
  if (::_fstat64(fd, &facts) != 0) {
    error = errno;
    return false;
  }
  if ((facts.st_mode & _S_IFMT) == _S_IFDIR) {
    error = EISDIR;
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &information)) {
    // Widened before the shift, as the halves are 32 bits each: high 1 and low 2 give 0x100000002.
    identity = {information.dwVolumeSerialNumber,
                (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
  } else {
    identity = {};  // a device: no file number to compare
  }
  size = facts.st_size > 0 ? static_cast<std::uint64_t>(facts.st_size) : 0;
  return true;
}

int input_open_error(const char* path, int error) {
  // EACCES can mean a folder or a file without permission; the attributes tell which. Other errors
  // pass unchanged.
  if (error != EACCES) return error;
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : error;
}

bool seek_input(std::FILE* file, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
    errno = EINVAL;
    return false;
  }
  return ::_fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
}

}  // namespace grim::platform
