/*
 * Collects output in memory or through a buffered file stream, and lets a fill callback produce a
 * file's whole content before replace() sees any of it. In the buffered stream, appended bytes
 * wait in buffer_, which begins at file offset flushed_. The first failure sticks, and later calls
 * return false.
 */
#include "platform/replace_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file_stream.h"

namespace grim {

bool MemoryFileStream::write(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return true;
}

bool MemoryFileStream::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  // Subtracting after the first test avoids a sum that could wrap: with 10 bytes held, offset 8
  // takes at most 2.
  if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset) return false;
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  return true;
}

bool FileReplacer::replace_by(const std::string& path, const FileFill& fill, const InputFiles* inputs,
                              std::string& error) {
  MemoryFileStream stream;
  error.clear();
  // A fill that gives up leaves error empty and replace() uncalled.
  if (!fill(stream)) return false;
  return replace(path, stream.bytes(), inputs, error);
}

namespace platform {

bool BufferedFileStream::put(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (failed_) return false;
  if (!bytes.empty() && !write_at_offset(offset, bytes, error_)) failed_ = true;
  return !failed_;
}

bool BufferedFileStream::flush() {
  const bool written = put(flushed_, buffer_);
  flushed_ += buffer_.size();
  buffer_.clear();
  return written;
}

bool BufferedFileStream::write(std::span<const std::uint8_t> bytes) {
  if (failed_) return false;
  // Older bytes go out first, so order is kept and flushed_ is where a large piece must land.
  if (buffer_.size() + bytes.size() > kBufferSize && !flush()) return false;
  if (bytes.size() >= kBufferSize) {
    // A large piece goes straight to the file.
    if (!put(flushed_, bytes)) return false;
    flushed_ += bytes.size();
    return true;
  }
  if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return true;
}

bool BufferedFileStream::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  const std::uint64_t end = flushed_ + buffer_.size();
  if (offset > end || bytes.size() > end - offset) {
    // Only a caller's mistake comes here: nothing may be written past the end.
    if (!failed_) error_ = std::strerror(EINVAL);
    failed_ = true;
    return false;
  }
  // Flushing first keeps older buffered bytes from later covering the patch.
  return flush() && put(offset, bytes);
}

}  // namespace platform
}  // namespace grim
