/*
 * Writes a file through stdio and keeps the text of the first error; create() comes first, since
 * write() does nothing without an open file.
 */
#include "pigmentor/file_sink.h"

#include <cerrno>
#include <cstring>

namespace pigmentor {

FileSink::~FileSink() {
  if (file_ != nullptr) std::fclose(file_);
}

void FileSink::remember(int error) {
  if (!error_text_.empty()) return;
  // A short write need not set errno; say something useful all the same.
  error_text_ = error != 0 ? std::strerror(error) : "write failed";
}

bool FileSink::create(const std::string& path) {
  errno = 0;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    remember(errno);
    return false;
  }
  return true;
}

void FileSink::write(std::span<const std::uint8_t> bytes) {
  if (file_ == nullptr || failed() || bytes.empty()) return;
  // Cleared so that a short write can't report a stale error from an earlier call.
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) remember(errno);
}

bool FileSink::close() {
  if (file_ == nullptr) return !failed();
  errno = 0;
  // Buffered bytes may reach the disk only here, so a full disk can first show now.
  if (std::fflush(file_) != 0) remember(errno);
  errno = 0;
  if (std::fclose(file_) != 0) remember(errno);
  // Keeps the destructor from closing the stream again.
  file_ = nullptr;
  return !failed();
}

}  // namespace pigmentor
