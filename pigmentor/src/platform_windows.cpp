// No min/max macros: they would break std::numeric_limits<...>::max().
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <limits>

#include "pigmentor/platform.h"

namespace pigmentor {

std::FILE* open_input_file(const std::string& path, std::uint64_t& size, int& error) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = errno;
    return nullptr;
  }
  struct _stat64 info {};
  if (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) == _S_IFDIR) {
    error = (info.st_mode & _S_IFMT) == _S_IFDIR ? EISDIR : errno;
    std::fclose(file);
    return nullptr;
  }
  size = static_cast<std::uint64_t>(info.st_size);
  return file;
}

bool seek_input_file(std::FILE* file, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) return false;
  return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
}

namespace {

// The volume and the file index that name one file, whatever the path
// (case, ".", links). False when the file cannot be opened for querying.
bool file_identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  // No access rights asked: only the identity is read. Backup semantics
  // let a folder be opened too.
  const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return ok;
}

}  // namespace

bool is_same_file(const std::string& first, const std::string& second) {
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  if (!file_identity(first, a) || !file_identity(second, b)) return false;
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Plain heap memory: large pages need a privilege that ordinary users lack.
void* allocate_block(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

void release_block(void* block, std::size_t) { std::free(block); }

}  // namespace pigmentor
