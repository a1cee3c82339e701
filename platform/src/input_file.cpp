/*
 * Reads one input at given offsets through a C stream, seeking only when the wanted offset is not
 * where the last read stopped. open() comes first and sets the stream, size and identity;
 * read_at() then tracks the position and, when a read comes up short, leaves the reason in
 * short_read_ and error_text_.
 */
#include "platform/input_file.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform.h"

namespace grim {

InputFile::~InputFile() { close(); }

void InputFile::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  size_ = 0;
  position_ = 0;
  position_known_ = true;
  identity_ = {};
  short_read_ = {};
}

bool InputFile::open(const char* path) {
  close();
  error_text_.clear();
  open_error_ = 0;
  switch (platform::open_input(path, file_, size_, identity_, open_error_)) {
    case platform::InputOpen::opened:
      return true;
    case platform::InputOpen::not_regular:
      error_text_ = kNotRegularFileText;
      break;
    case platform::InputOpen::failed:
      error_text_ = std::strerror(open_error_);
      break;
  }
  file_ = nullptr;
  size_ = 0;
  identity_ = {};
  return false;
}

std::size_t InputFile::read_at(std::uint64_t offset, std::span<std::uint8_t> into) {
  if (file_ == nullptr || into.empty()) return 0;
  // Reads that follow on skip the seek: after 4096 bytes at offset 0, a read at 4096 matches
  // position_. Once a seek or read has failed, the next read seeks whatever its offset.
  if (!position_known_ || offset != position_) {
    errno = 0;
    if (!platform::seek_input(file_, offset)) {
      note_read_error(errno != 0 ? errno : EIO);
      position_known_ = false;
      return 0;
    }
    position_ = offset;
    position_known_ = true;
  }
  errno = 0;
  const std::size_t got = std::fread(into.data(), 1, into.size(), file_);
  position_ += got;
  if (got != into.size()) {
    if (std::ferror(file_) != 0) {
      note_read_error(errno != 0 ? errno : EIO);
      position_known_ = false;  // where a failed read leaves the stream is not said
    } else {
      // The end: how long the file is now, which may be less than at open.
      std::uint64_t size_now = position_;
      // A size that can't be had, or one past what was read, becomes position_: 20 bytes got at
      // offset 100 report at most 120.
      if (!platform::current_input_size(file_, size_now) || size_now > position_) size_now = position_;
      short_read_ = {0, size_now};
      error_text_ = kEndedEarlyText;
    }
    std::clearerr(file_);
  }
  return got;
}

void InputFile::note_read_error(int error) {
  short_read_ = {error, 0};
  error_text_ = std::strerror(error);
}

}  // namespace grim
