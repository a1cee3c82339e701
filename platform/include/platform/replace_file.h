#pragma once

// Writing one whole file under a name so that the name only ever bears the
// old file or the complete new one: the bytes go to a new file beside it
// (made exclusively, never through a link), which is moved over the name
// once every byte is written and flushed. An interrupted run leaves at most
// that hidden file behind, never a half-written file under the name.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/file_identity.h"

namespace grim {

// Writes `bytes` as the file `path`. Refused, with the reason in `error`:
// a folder at the name ("Is a directory"), and a name that is, or leads to,
// one of `inputs` (kInputRefusalText). Whatever else bore the name (a file,
// a link) is replaced, never written through.
bool replace_file(const std::string& path, std::span<const std::uint8_t> bytes, const InputFiles* inputs,
                  std::string& error);

// A file being made, written from its start: bytes in order behind what is
// there, and bytes written again over a part already written (records filled
// in once what they describe is known). Both return false once a write has
// failed, and every call after that fails too.
class FileStream {
 public:
  virtual ~FileStream() = default;
  virtual bool write(std::span<const std::uint8_t> bytes) = 0;
  // Over bytes already written: `offset` + bytes.size() must not pass the
  // end written so far.
  virtual bool write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
};

// Writes the whole file through the stream; false gives up (a write that
// failed, or a reason of its own).
using FileFill = std::function<bool(FileStream& stream)>;

// As replace_file(), with the bytes made by `fill` as it goes, so that no
// more than a part of the file is ever in memory. Nothing comes under the
// name unless `fill` returns true and every write, the flush and the move
// succeed. False with the system's text in `error`, or with `error` empty
// when `fill` gave up with no write failed.
bool replace_file_by(const std::string& path, const FileFill& fill, const InputFiles* inputs, std::string& error);

// The file `fill` makes, in memory.
class MemoryFileStream final : public FileStream {
 public:
  bool write(std::span<const std::uint8_t> bytes) override;
  bool write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Where a program that writes whole files by name writes them: the disk
// (replace_file above), or a record in memory in the tests.
class FileReplacer {
 public:
  virtual ~FileReplacer() = default;
  // As replace_file().
  virtual bool replace(const std::string& path, std::span<const std::uint8_t> bytes, const InputFiles* inputs,
                       std::string& error) = 0;
  // As replace_file_by(). Unless a replacer streams, the file is made in
  // memory and handed to replace().
  virtual bool replace_by(const std::string& path, const FileFill& fill, const InputFiles* inputs,
                          std::string& error);
};

class DiskFileReplacer final : public FileReplacer {
 public:
  bool replace(const std::string& path, std::span<const std::uint8_t> bytes, const InputFiles* inputs,
               std::string& error) override {
    return replace_file(path, bytes, inputs, error);
  }
  bool replace_by(const std::string& path, const FileFill& fill, const InputFiles* inputs,
                  std::string& error) override {
    return replace_file_by(path, fill, inputs, error);
  }
};

}  // namespace grim
