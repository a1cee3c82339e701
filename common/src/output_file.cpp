#include "common/output_file.h"

#include <cerrno>
#include <cstring>

namespace grim {

OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void OutputFile::remember_error(int error) {
  // Some C libraries leave errno at 0 for a short write; say something useful.
  error_text_ = error != 0 ? std::strerror(error) : "write failed";
}

bool OutputFile::create(const char* path) {
  if (file_ != nullptr) std::fclose(file_);
  error_text_.clear();  // an earlier file's failure says nothing about this one
  errno = 0;
  file_ = std::fopen(path, "wb");
  if (file_ == nullptr) {
    remember_error(errno);
    return false;
  }
  return true;
}

bool OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (file_ == nullptr) return false;
  if (bytes.empty()) return true;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    remember_error(errno);
    return false;
  }
  return true;
}

bool OutputFile::close() {
  if (file_ == nullptr) return true;
  const bool earlier_failure = std::ferror(file_) != 0;
  errno = 0;
  const bool flush_failed = std::fflush(file_) != 0;
  const int flush_error = errno;
  errno = 0;
  const bool close_failed = std::fclose(file_) != 0;
  const int close_error = errno;
  file_ = nullptr;
  if (flush_failed) {
    remember_error(flush_error);
  } else if (close_failed) {
    remember_error(close_error);
  } else if (earlier_failure && error_text_.empty()) {
    remember_error(0);
  }
  return !(earlier_failure || flush_failed || close_failed);
}

}  // namespace grim
