#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace grim {

// An output file opened with mode "wb" whose every write and whose close are
// checked. On a failure the system's error text is kept for the caller's
// message. The destructor closes a file that is still open without checking:
// it is meant for the paths that give up on the file anyway.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates (or empties) `path`. False when the system refuses.
  bool create(const char* path);
  // Writes all of `bytes`. False on a short or failed write.
  bool write(std::span<const std::uint8_t> bytes);
  // Flushes and closes. False when buffered data could not be written out.
  bool close();

  bool is_open() const { return file_ != nullptr; }
  // strerror() text of the last failure.
  const std::string& error_text() const { return error_text_; }

 private:
  void remember_error(int error);

  std::FILE* file_ = nullptr;
  std::string error_text_;
};

}  // namespace grim
