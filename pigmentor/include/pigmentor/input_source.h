#pragma once

// What the SSH reader reads from: a whole file on disk, or bytes in memory
// (tests and the fuzz target). Both know their size, so every count that a
// file declares can be checked against what it can supply.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace pigmentor {

class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills all of `out` from `offset` on. False when the source cannot
  // supply every byte (callers check the size first, so this is rare).
  virtual bool read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

class MemorySource final : public InputSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// An input file opened "rb"; closed by the destructor.
class FileSource final : public InputSource {
 public:
  FileSource() = default;
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // False when the file cannot be opened; error() then holds errno.
  bool open(const std::string& path);
  int error() const { return error_; }

  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  int error_ = 0;
};

}  // namespace pigmentor
