/*
 * Reads exact byte ranges at given offsets, from memory or a file; a range that can't be filled
 * whole gives false.
 */
#include "pigmentor/input_source.h"

#include <cstring>

#include "pigmentor/platform.h"

namespace pigmentor {

bool MemorySource::read(std::uint64_t offset, std::span<std::uint8_t> out) {
  // Subtracting avoids overflow in offset + size: of 10 bytes, offset 8 leaves 2, so a read of 3
  // fails.
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return true;
}

FileSource::~FileSource() {
  if (file_ != nullptr) std::fclose(file_);
}

bool FileSource::open(const std::string& path) {
  file_ = open_input_file(path, size_, error_);
  position_ = 0;
  return file_ != nullptr;
}

bool FileSource::read(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (file_ == nullptr) return false;
  // Consecutive reads need no seek.
  if (offset != position_) {
    if (!seek_input_file(file_, offset)) return false;
    position_ = offset;
  }
  const std::size_t got = std::fread(out.data(), 1, out.size(), file_);
  position_ += got;
  return got == out.size();
}

}  // namespace pigmentor
