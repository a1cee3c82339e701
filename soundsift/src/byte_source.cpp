/*
 * Serves reads at a given position from a memory block or an open file; one that crosses the end
 * comes back short, one that starts there gives 0.
 */
#include "soundsift/byte_source.h"

#include <cerrno>
#include <cstring>

#include "file_position.h"

namespace soundsift {

std::size_t MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> into) {
  // Must come before the subtraction, which would wrap round for an offset beyond the end; it also
  // keeps the cast to size_t lossless.
  if (offset >= bytes_.size()) return 0;
  const std::size_t available = bytes_.size() - static_cast<std::size_t>(offset);
  const std::size_t count = into.size() < available ? into.size() : available;
  if (count != 0) std::memcpy(into.data(), bytes_.data() + offset, count);
  return count;
}

FileSource::~FileSource() { close(); }

void FileSource::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  size_ = 0;
}

bool FileSource::open(const char* path, std::string& error_text) {
  // Drops an earlier file and its size, so a failed open leaves the source closed and empty.
  close();
  errno = 0;
  file_ = std::fopen(path, "rb");
  if (file_ == nullptr) {
    error_text = std::strerror(errno);
    return false;
  }
  if (!find_file_size(file_, size_)) size_ = 0;
  return true;
}

std::size_t FileSource::read_at(std::uint64_t offset, std::span<std::uint8_t> into) {
  if (file_ == nullptr || into.empty() || offset >= size_) return 0;
  if (!seek_to(file_, offset)) return 0;
  return std::fread(into.data(), 1, into.size(), file_);
}

}  // namespace soundsift
