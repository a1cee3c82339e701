/*
 * Passes bytes to the tree until a write fails, then drops the rest.
 */
#include "pigmentor/tree_file_sink.h"

namespace pigmentor {

void TreeFileSink::write(std::span<const std::uint8_t> bytes) {
  if (failed_ || bytes.empty()) return;
  failed_ = !tree_.write(bytes, error_);
}

}  // namespace pigmentor
