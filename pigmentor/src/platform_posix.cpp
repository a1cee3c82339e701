/*
 * Opens input files along with their size, moves within them, and tells whether two paths lead to
 * one file by comparing device and inode.
 */
#include <sys/stat.h>

#include <cerrno>

#include "pigmentor/platform.h"

namespace pigmentor {

std::FILE* open_input_file(const std::string& path, std::uint64_t& size, int& error) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = errno;
    return nullptr;
  }
  struct stat info {};
  // A POSIX fopen can succeed on a folder, so the mode is checked too; info starts zeroed, so a
  // failed fstat reports errno, not EISDIR.
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    std::fclose(file);
    return nullptr;
  }
  size = static_cast<std::uint64_t>(info.st_size);
  return file;
}

bool seek_input_file(std::FILE* file, std::uint64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool is_same_file(const std::string& first, const std::string& second) {
  struct stat a {};
  struct stat b {};
  if (stat(first.c_str(), &a) != 0 || stat(second.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace pigmentor
