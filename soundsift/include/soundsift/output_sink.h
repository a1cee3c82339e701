#pragma once

// Sound files are written through this small sink: one file at a time,
// created, written and closed, every step checked. DiskSink writes real files
// (grim::OutputFile); tests and the fuzz target use sinks of their own.

#include <cstdint>
#include <span>
#include <string>

#include "common/output_file.h"

namespace soundsift {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Creates (or empties) the file `path`; false when the system refuses.
  virtual bool create(const std::string& path) = 0;
  // Appends `bytes` to the file made by the last create(); false on failure.
  virtual bool write(std::span<const std::uint8_t> bytes) = 0;
  // Finishes the file; false when its data could not all be stored.
  virtual bool close() = 0;
  // The system's text for the last failure.
  virtual std::string error_text() const = 0;
};

class DiskSink final : public OutputSink {
 public:
  bool create(const std::string& path) override { return file_.create(path.c_str()); }
  bool write(std::span<const std::uint8_t> bytes) override { return file_.write(bytes); }
  bool close() override { return file_.close(); }
  std::string error_text() const override { return file_.error_text(); }

 private:
  grim::OutputFile file_;
};

}  // namespace soundsift
