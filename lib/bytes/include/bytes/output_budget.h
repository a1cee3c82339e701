#pragma once

// A bound on the bytes one extraction may write, so that a file whose entries
// share or overlap their data (an archive bomb) cannot fill a disk. No
// genuine file comes near it: a RefPack stream expands at most about 257
// times, and stored data once; only data that several entries share can
// reach beyond, and a packer storing identical files once stays far below.

#include <cstdint>

namespace grim {

// 1 GiB plus 300 times the input's size.
std::uint64_t output_budget_for(std::uint64_t input_size);

class OutputBudget {
 public:
  explicit OutputBudget(std::uint64_t limit) : left_(limit), limit_(limit) {}
  // Takes `bytes` from the budget; false, taking nothing, when that would
  // exceed it.
  bool take(std::uint64_t bytes) {
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
  }
  std::uint64_t limit() const { return limit_; }
  std::uint64_t left() const { return left_; }

 private:
  std::uint64_t left_;
  std::uint64_t limit_;
};

}  // namespace grim
