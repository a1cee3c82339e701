#pragma once

// Where the writers' bytes go. A writer sees a ByteSink and never looks at
// the result of a write: TreeFileSink puts them into the open file of an
// output tree and keeps the first failure for the driver, which asks once,
// at the close; CollectingSink keeps them in memory.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/output_tree.h"

namespace pigmentor {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::span<const std::uint8_t> bytes) = 0;
};

// The file that `tree` has open. After the first failed write the later ones
// are skipped; failed() and error() tell it.
class TreeFileSink final : public ByteSink {
 public:
  explicit TreeFileSink(grim::OutputTree& tree) : tree_(tree) {}
  void write(std::span<const std::uint8_t> bytes) override;
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

 private:
  grim::OutputTree& tree_;
  std::string error_;
  bool failed_ = false;
};

// Every byte written, in one buffer.
class CollectingSink final : public ByteSink {
 public:
  void write(std::span<const std::uint8_t> bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace pigmentor
