#pragma once

// What the format readers read from: positioned reads that say how many bytes
// they delivered, and the total size, so that every size a file declares can
// be held against what the file can supply before anything is allocated. The
// programs read files (InputFile); tests and fuzz targets read memory
// (MemorySource). Sizes and offsets are 64-bit everywhere.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "bytes/byte_buffer.h"
#include "bytes/byte_source.h"
#include "platform/file_identity.h"

namespace grim {

class InputImage;


// The error text of a read that met the end of the file before the bytes it
// asked for (a file cut since its size was taken, say).
inline constexpr const char* kEndedEarlyText = "the file ended early";

// The error text of an input that is not a regular file (a FIFO, a socket,
// a device): such an input is refused when it is opened, before anything
// could wait on it.
inline constexpr const char* kNotRegularFileText = "not a regular file";

// A regular file opened for binary reading; closed by close() or the
// destructor.
class InputFile final : public ByteSource {
 public:
  InputFile() = default;
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path` without waiting on it. A folder is refused with the
  // system's text for EISDIR ("Is a directory"), anything else that is not a
  // regular file with kNotRegularFileText. False with strerror() text in
  // error_text() when the file cannot be opened or its size cannot be found.
  bool open(const char* path);
  void close();
  bool is_open() const { return file_ != nullptr; }

  std::uint64_t size() const override { return size_; }
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> into) override;
  ShortRead last_short_read() const override { return short_read_; }

  // Which file this is, for InputFiles.
  const FileIdentity& identity() const { return identity_; }
  // strerror() text of the last failure (open, or a read that came up short:
  // "the file ended early" when it met the end of the file).
  const std::string& error_text() const { return error_text_; }
  // The error number of the last failed open (EISDIR for a folder); 0 after
  // a successful one and for an input that is not a regular file.
  int open_error() const { return open_error_; }

 private:
  friend class InputImage;  // maps the open stream
  void note_read_error(int error);

  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;  // where the stream stands, so that sequential reads skip the seek
  bool position_known_ = true;  // false after a failed seek or read
  FileIdentity identity_;
  std::string error_text_;
  int open_error_ = 0;
  ShortRead short_read_;
};

}  // namespace grim
