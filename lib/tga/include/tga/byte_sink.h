#pragma once

// Where the writers' bytes go. A writer sees a ByteSink and never looks at
// the result of a write: a sink that can fail keeps its first failure for
// whoever owns it (Pigmentor's output file asks once, at the close);
// CollectingSink keeps the bytes in memory.

#include <cstdint>
#include <span>
#include <vector>

namespace tga {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::span<const std::uint8_t> bytes) = 0;
};

// Every byte written, in one buffer.
class CollectingSink final : public ByteSink {
 public:
  void write(std::span<const std::uint8_t> bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace tga
