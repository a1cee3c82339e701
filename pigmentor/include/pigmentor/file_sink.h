#pragma once

// The output file of one conversion: created with mode "wb", every write
// and the close checked. The first failure is kept with the system's text
// and later writes are skipped; the driver reports it after the writer.

#include <cstdio>
#include <string>

#include "pigmentor/byte_io.h"

namespace pigmentor {

class FileSink final : public ByteSink {
 public:
  FileSink() = default;
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Creates (or empties) `path`. False when the system refuses.
  bool create(const std::string& path);
  void write(std::span<const std::uint8_t> bytes) override;
  // Flushes and closes. False when this or any earlier write failed.
  bool close();

  bool failed() const { return !error_text_.empty(); }
  // strerror() text of the first failure.
  const std::string& error_text() const { return error_text_; }

 private:
  void remember(int error);

  std::FILE* file_ = nullptr;
  std::string error_text_;
};

}  // namespace pigmentor
