/*
 * Passes each step on to the disk helpers and reports failure as false with an error text. All
 * files share the one file_, so each must be created, written and closed before the next.
 */
#include "common/ensure_directory.h"
#include "unbaler/extract.h"

namespace unbaler {

bool DiskSink::make_folder(const std::string& path, std::string& error) {
  return grim::create_directory(path.c_str(), error);
}

bool DiskSink::create_file(const std::string& path, std::string& error) {
  if (file_.create(path.c_str())) return true;
  error = file_.error_text();
  return false;
}

bool DiskSink::write_file(std::span<const std::uint8_t> bytes, std::string& error) {
  if (file_.write(bytes)) return true;
  error = file_.error_text();
  return false;
}

bool DiskSink::close_file(std::string& error) {
  if (file_.close()) return true;
  error = file_.error_text();
  return false;
}

}  // namespace unbaler
