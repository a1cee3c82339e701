#pragma once

// What the format readers read from: positioned reads that say how many bytes
// they delivered, and the total size, so that every size a file declares can
// be held against what the file can supply before anything is allocated. The
// programs read files (the platform's InputFile); tests, fuzz targets and
// readers of bytes already in memory read a MemorySource. Sizes and offsets
// are 64-bit everywhere.

#include <cstddef>
#include <cstdint>
#include <span>

#include "bytes/byte_buffer.h"

namespace grim {

// Why a read delivered fewer bytes than asked: a read error (`error`, the
// system's error number), or the end of the source (`error` 0), which was
// then `size_then` bytes long. A file can be cut while it is read, so that
// size need not be the one it had when it was opened.
struct ShortRead {
  int error = 0;
  std::uint64_t size_then = 0;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Copies bytes from `offset` on into `into`; returns how many were copied
  // (fewer than asked at the end of the source or on a read error).
  virtual std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
  // What ended the last read_at() that came up short. A source that cannot
  // fail and does not change ended at its size.
  virtual ShortRead last_short_read() const { return {0, size()}; }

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

}  // namespace grim
