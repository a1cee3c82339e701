#pragma once

// The converter's output file as a ByteSink: the bytes go into the file that
// an output tree has open. After the first failed write the later ones are
// skipped; failed() and error() tell it, for the driver, which asks once, at
// the close.

#include <span>
#include <string>

#include "platform/output_tree.h"
#include "tga/byte_sink.h"

namespace pigmentor {

class TreeFileSink final : public tga::ByteSink {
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

}  // namespace pigmentor
