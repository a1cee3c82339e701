#pragma once

// Where the converter's bytes go. The writers see a ByteSink and never look
// at the result of a write; the driver creates and closes each TGA file
// through an OutputSink and asks once, at the close, whether every byte was
// stored. DiskSink is the program's: real files through grim::OutputFile.
// The tests and the fuzz target have sinks of their own.

#include <cstdint>
#include <span>
#include <string>

#include "common/file_identity.h"
#include "common/output_file.h"

namespace pigmentor {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::span<const std::uint8_t> bytes) = 0;
};

// One output file at a time. write() keeps the first failure and skips the
// writes after it.
class OutputSink : public ByteSink {
 public:
  // The files that the run reads, which create() must never replace. Not
  // owned; null to forget them.
  virtual void protect(const grim::InputFiles* inputs) = 0;
  // Creates `path` as a new, empty file. False when it cannot be made;
  // error_text() says why.
  virtual bool create(const std::string& path) = 0;
  // Finishes the file. False when a write or the close failed; error_text()
  // gives the first failure.
  virtual bool close() = 0;
  virtual const std::string& error_text() const = 0;
};

// The program's files: a new regular file for each name (whatever had the
// name before is replaced, never written through), never one of the
// protected inputs, every write and the close checked.
class DiskSink final : public OutputSink {
 public:
  void protect(const grim::InputFiles* inputs) override { file_.protect(inputs); }
  bool create(const std::string& path) override;
  void write(std::span<const std::uint8_t> bytes) override;
  bool close() override;
  const std::string& error_text() const override { return error_text_; }

 private:
  grim::OutputFile file_;
  std::string error_text_;
  bool failed_ = false;
};

}  // namespace pigmentor
