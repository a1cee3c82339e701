#pragma once

// Where a bank's folder and sound files go: one folder per bank, then one
// file at a time, created, written and closed, every step checked. DiskSink
// is the disk (grim::ensure_directory and grim::OutputFile); tests and the
// fuzz target use sinks of their own.

#include <cstdint>
#include <span>
#include <string>

#include "common/file_identity.h"
#include "common/output_file.h"

namespace soundsift {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Makes the bank's folder `path` (ending in "/") or accepts the real folder
  // that is there; returns only when it exists (DiskSink ends the program
  // with status 1 otherwise).
  virtual void make_folder(const std::string& path) = 0;
  // The files the run reads: create() must never remove or replace one of
  // them. Not owned; null ends the protection.
  virtual void protect(const grim::InputFiles* inputs) = 0;
  // Creates `path` as a new, empty file (an earlier one of that name is
  // replaced); false when the system refuses.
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
  void make_folder(const std::string& path) override;
  void protect(const grim::InputFiles* inputs) override { file_.protect(inputs); }
  bool create(const std::string& path) override { return file_.create(path.c_str()); }
  bool write(std::span<const std::uint8_t> bytes) override { return file_.write(bytes); }
  bool close() override { return file_.close(); }
  std::string error_text() const override { return file_.error_text(); }

 private:
  grim::OutputFile file_;
};

}  // namespace soundsift
