/*
 * Opens an input for reading and reports its size and identity, accepting only a disk file, not a
 * device or folder; the other calls move within an open stream or measure it again. open_input()
 * closes the stream on each path that does not return opened, so the caller has a file to close
 * only then.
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

namespace {

// fopen() refuses a folder with EACCES, which is reported as EISDIR, as on
// POSIX systems.
int open_error_for(const char* path, int error) {
  if (error != EACCES) return error;
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : error;
}

}  // namespace

InputOpen open_input(const char* path, std::FILE*& file, std::uint64_t& size, FileIdentity& identity, int& error) {
  // Cleared so that a leftover value is not taken for fopen()'s reason; if it stays 0, ENOENT is
  // reported.
  errno = 0;
  std::FILE* opened = std::fopen(path, "rb");
  if (opened == nullptr) {
    error = open_error_for(path, errno != 0 ? errno : ENOENT);
    return InputOpen::failed;
  }
  const int fd = ::_fileno(opened);
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  // A pipe, a console or a device such as NUL is no file on a disk.
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
    std::fclose(opened);
    // The result alone tells the reason here; error is not set.
    return InputOpen::not_regular;
  }
  struct _stat64 facts {};
  if (::_fstat64(fd, &facts) != 0) {
    // Read before fclose(), which may change errno.
    error = errno;
    std::fclose(opened);
    return InputOpen::failed;
  }
  if ((facts.st_mode & _S_IFMT) == _S_IFDIR) {
    std::fclose(opened);
    error = EISDIR;
    return InputOpen::failed;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) {
    error = EIO;
    std::fclose(opened);
    return InputOpen::failed;
  }
  // The two 32-bit halves make one file number: high 1 and low 2 give 0x100000002.
  identity = {information.dwVolumeSerialNumber,
              (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
  size = facts.st_size > 0 ? static_cast<std::uint64_t>(facts.st_size) : 0;
  file = opened;
  return InputOpen::opened;
}

bool seek_input(std::FILE* file, std::uint64_t offset) {
  // The seek takes a signed offset, and a larger value would turn negative in the cast.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
    errno = EINVAL;
    return false;
  }
  return ::_fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
}

bool current_input_size(std::FILE* file, std::uint64_t& size) {
  struct _stat64 facts {};
  // Asks the open descriptor, so the size is the present one, which may differ from what
  // open_input() gave.
  if (::_fstat64(::_fileno(file), &facts) != 0) return false;
  size = facts.st_size > 0 ? static_cast<std::uint64_t>(facts.st_size) : 0;
  return true;
}

}  // namespace grim::platform
