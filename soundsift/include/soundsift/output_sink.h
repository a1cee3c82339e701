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

// True when a folder part of `path` behind `folder` (the "sub/" of
// "VOICE_extracted/sub/x.vag") is a symbolic link, so that a file made there
// would land wherever the link points.
bool passes_through_link(const std::string& path, const std::string& folder);
inline constexpr const char* kThroughLinkText = "a folder on its way is a symbolic link";

// The disk: the bank's folder through grim::ensure_directory, files through
// grim::OutputFile, which replaces whatever bears a file's name. A file name
// with folder parts (an entry named "sub/x") goes into a subfolder that is
// there already, never through a link at a subfolder's name.
class DiskSink final : public OutputSink {
 public:
  void make_folder(const std::string& path) override;
  void protect(const grim::InputFiles* inputs) override { file_.protect(inputs); }
  bool create(const std::string& path) override;
  bool write(std::span<const std::uint8_t> bytes) override { return file_.write(bytes); }
  bool close() override { return file_.close(); }
  std::string error_text() const override { return refusal_ != nullptr ? refusal_ : file_.error_text(); }

 private:
  grim::OutputFile file_;
  std::string folder_;                // the bank's folder, from make_folder()
  const char* refusal_ = nullptr;     // why create() refused a name itself
};

}  // namespace soundsift
