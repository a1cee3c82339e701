#pragma once

// The stream a replaced file is written through on the disk: small writes
// gathered in one buffer, so that a file made of many small pieces costs a
// few large system calls, and every write handed to one positioned write of
// the system (write_at_offset), which each system's replace_file provides.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/replace_file.h"

namespace grim::platform {

class BufferedFileStream : public FileStream {
 public:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

  bool write(std::span<const std::uint8_t> bytes) final;
  bool write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) final;
  // Writes out what the buffer holds; false once any write failed.
  bool flush();
  // The system's text of the first write that failed ("" while none has).
  const std::string& error() const { return error_; }

 protected:
  // Writes all of `bytes` at `offset`; false with the system's text in `error`.
  virtual bool write_at_offset(std::uint64_t offset, std::span<const std::uint8_t> bytes, std::string& error) = 0;

 private:
  bool put(std::uint64_t offset, std::span<const std::uint8_t> bytes);

  std::vector<std::uint8_t> buffer_;  // the bytes behind flushed_, not yet written
  std::uint64_t flushed_ = 0;         // where the buffer starts in the file
  bool failed_ = false;
  std::string error_;
};

}  // namespace grim::platform
