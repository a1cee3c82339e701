#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "common/file_identity.h"

namespace grim {

// An output file whose every write and whose close are checked. On a failure
// the system's error text is kept for the caller's message.
//
// The file is always a new regular file: create() removes whatever non-folder
// object already bears the name (an earlier file, a symbolic link, a FIFO, a
// device node, a file with other hard links) and creates the file
// exclusively, never following a link, so nothing outside the name is ever
// written through it. It refuses a name that a folder bears, and a name that
// bears one of the run's input files (see protect()).
//
// A device node at the name is removed like any other object: a test that
// hands create() a name under /dev while running as root deletes the device.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The run's inputs, which create() must never remove. Not owned; may be null.
  void protect(const InputFiles* inputs) { inputs_ = inputs; }

  // Creates `path` as a new, empty file (closing, unchecked, a file that is
  // still open). False when the system refuses or the name bears an input;
  // error_text() says why, is_input_refusal() tells the second case.
  bool create(const char* path);
  // Writes all of `bytes`. False on a short or failed write.
  bool write(std::span<const std::uint8_t> bytes);
  // Flushes and closes. False when this or an earlier write failed.
  bool close();

  bool is_open() const { return file_ != nullptr; }
  const std::string& error_text() const { return error_text_; }
  bool is_input_refusal() const { return input_refusal_; }

  // The text of error_text() when create() refused an input.
  static constexpr const char* kInputRefusalText = "it is one of the files being read";

 private:
  void remember_error(int error);

  std::FILE* file_ = nullptr;
  const InputFiles* inputs_ = nullptr;
  std::string error_text_;
  bool input_refusal_ = false;
};

}  // namespace grim
