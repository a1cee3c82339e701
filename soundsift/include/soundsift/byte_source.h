#pragma once

// The bank is read through this small interface: positioned reads that say
// how many bytes they delivered, and the total size, so that every size the
// bank declares can be held against what the bank can really supply before
// anything is allocated. The program reads a file (FileSource); tests and the
// fuzz target read memory (MemorySource).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace soundsift {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Total number of bytes the source holds.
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

// A bank file opened with mode "rb". Its 64-bit positioning calls are the one
// part that differs between systems (file_position.h).
class FileSource final : public ByteSource {
 public:
  FileSource() = default;
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // Opens `path`; false with the system's text in `error_text` when it fails.
  bool open(const char* path, std::string& error_text);
  void close();

  std::uint64_t size() const override { return size_; }
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> into) override;

 private:
  std::FILE* file_ = nullptr;
  // 0 when the size cannot be found (a pipe, say): such a file offers nothing.
  std::uint64_t size_ = 0;
};

}  // namespace soundsift
