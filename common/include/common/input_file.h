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

#include "common/byte_buffer.h"
#include "common/file_identity.h"

namespace grim {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Copies bytes from `offset` on into `into`; returns how many were copied
  // (fewer than asked at the end of the source or on a read error).
  virtual std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> into) = 0;

  // True when all of `into` could be filled from `offset`.
  bool read_exact(std::uint64_t offset, std::span<std::uint8_t> into) {
    return read_at(offset, into) == into.size();
  }
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> into) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// How read_whole() ended.
enum class WholeRead {
  done,
  too_large,    // larger than this build can hold in memory (size_t is narrower than the size)
  no_memory,    // the system refused a buffer of that size
  read_failed,  // fewer bytes came than the size said (the source's error text says why)
};

// Reads all of `source` into `buffer`, which gets exactly source.size() bytes.
WholeRead read_whole(ByteSource& source, ByteBuffer& buffer);

// An input file opened with mode "rb" (binary on every system); closed by
// close() or the destructor.
class InputFile final : public ByteSource {
 public:
  InputFile() = default;
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path`. A folder is refused with the system's text for EISDIR
  // ("Is a directory"). False with strerror() text in error_text() when the
  // file cannot be opened or its size cannot be found.
  bool open(const char* path);
  void close();
  bool is_open() const { return file_ != nullptr; }

  std::uint64_t size() const override { return size_; }
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> into) override;

  // Which file this is, for InputFiles.
  const FileIdentity& identity() const { return identity_; }
  // strerror() text of the last failure (open, or a read that came up short:
  // "the file ended early" when the system gave no error).
  const std::string& error_text() const { return error_text_; }
  // The error number of the last failed open (EISDIR for a folder, ESPIPE
  // for a stream whose length cannot be found); 0 after a successful one.
  int open_error() const { return open_error_; }

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;  // where the stream stands, so that sequential reads skip the seek
  bool position_known_ = true;  // false after a failed seek or read
  FileIdentity identity_;
  std::string error_text_;
  int open_error_ = 0;
};

}  // namespace grim
