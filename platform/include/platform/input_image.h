#pragma once

// The whole of an input file in memory, for a reader that walks it by
// offsets. Where the system allows, the file is mapped read-only and its
// pages are brought in before the caller sees them, so that the walk takes
// no page faults and nothing is copied; otherwise, or when the file was cut
// since it was opened, it is read into a buffer, and a cut then shows as a
// short read ("the file ended early"), never as a crash; a cut while it is
// mapped is noted (cut_seen, whole) for the reader to report the same way.

#include <cstddef>
#include <cstdint>
#include <span>

#include "bytes/byte_buffer.h"
#include "platform/input_file.h"

namespace grim {

class InputImage {
 public:
  InputImage() = default;
  ~InputImage();
  InputImage(const InputImage&) = delete;
  InputImage& operator=(const InputImage&) = delete;

  // Takes the whole of the open `file` (file.size() bytes), mapped or read.
  // The image stays valid after the file is closed. A read that came up
  // short leaves the reason in file.error_text().
  WholeRead load(InputFile& file);
  // The same, but a mapped file's pages come in only as they are read, and
  // forget_pages() lets go of those read so far: for a reader that takes a
  // large file piece by piece and should hold only the pieces in use.
  WholeRead load_lazily(InputFile& file);
  void forget_pages();
  void release();

  std::span<const std::uint8_t> span() const { return mapped_ != nullptr ? mapped_span() : buffer_.span(); }
  std::size_t size() const { return span().size(); }
  // True when the image is the file's pages rather than a copy of them.
  bool is_mapped() const { return mapped_ != nullptr; }
  // A mapped file can be cut while it is mapped. cut_seen() is true once a
  // read met a page past its new end (such pages read as zeros, so what was
  // made of them is not the file's); whole() also looks at every page, for
  // a failure that may come from a cut (a write from a lost page fails with
  // EFAULT). A read image is always whole.
  bool cut_seen() const;
  bool whole() const;

 private:
  std::span<const std::uint8_t> mapped_span() const { return {mapped_, mapped_size_}; }
  WholeRead load(InputFile& file, bool bring_in);

  const std::uint8_t* mapped_ = nullptr;
  std::size_t mapped_size_ = 0;
  ByteBuffer buffer_;
};

}  // namespace grim
