#pragma once

// Writing one whole file under a name so that the name only ever bears the
// old file or the complete new one: the bytes go to a new file beside it
// (made exclusively, never through a link), which is moved over the name
// once every byte is written and flushed. An interrupted run leaves at most
// that hidden file behind, never a half-written file under the name.

#include <cstdint>
#include <span>
#include <string>

#include "platform/file_identity.h"

namespace grim {

// Writes `bytes` as the file `path`. Refused, with the reason in `error`:
// a folder at the name ("Is a directory"), and a name that is, or leads to,
// one of `inputs` (kInputRefusalText). Whatever else bore the name (a file,
// a link) is replaced, never written through.
bool replace_file(const std::string& path, std::span<const std::uint8_t> bytes, const InputFiles* inputs,
                  std::string& error);

// Where a program that writes whole files by name writes them: the disk
// (replace_file above), or a record in memory in the tests.
class FileReplacer {
 public:
  virtual ~FileReplacer() = default;
  // As replace_file().
  virtual bool replace(const std::string& path, std::span<const std::uint8_t> bytes, const InputFiles* inputs,
                       std::string& error) = 0;
};

class DiskFileReplacer final : public FileReplacer {
 public:
  bool replace(const std::string& path, std::span<const std::uint8_t> bytes, const InputFiles* inputs,
               std::string& error) override {
    return replace_file(path, bytes, inputs, error);
  }
};

}  // namespace grim
