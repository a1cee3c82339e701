/*
 * Writes a disk file and remembers the first failure: later writes are skipped, and close() gives
 * the outcome of the whole sequence.
 */
#include "pigmentor/output_sink.h"

namespace pigmentor {

bool DiskSink::create(const std::string& path) {
  failed_ = false;
  error_text_.clear();
  if (file_.create(path.c_str())) return true;
  failed_ = true;
  error_text_ = file_.error_text();
  return false;
}

void DiskSink::write(std::span<const std::uint8_t> bytes) {
  if (failed_ || bytes.empty()) return;
  if (!file_.write(bytes)) {
    failed_ = true;
    error_text_ = file_.error_text();
  }
}

bool DiskSink::close() {
  const bool closed = file_.close();
  // An earlier write error keeps its text, as it is nearer the cause.
  if (!closed && !failed_) {
    failed_ = true;
    error_text_ = file_.error_text();
  }
  return !failed_;
}

}  // namespace pigmentor
