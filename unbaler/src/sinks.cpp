/*
 * Carries out the same folder and file operations either on disk or in memory, where contents and
 * creation order are kept. Each sink holds one current file, so calls go create_file, then
 * write_file as often as needed, then close_file; in memory, writing outside that pair would
 * dereference a null pointer.
 */
#include "common/ensure_directory.h"
#include "unbaler/extract.h"

namespace unbaler {

void DiskSink::make_folder(const std::string& path) { grim::ensure_directory(path.c_str()); }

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

void MemorySink::make_folder(const std::string& path) {
  folders.push_back(path);
  order.push_back(path);
}

bool MemorySink::create_file(const std::string& path, std::string&) {
  // Creating a path again empties its earlier contents, yet order gains a second entry for it.
  current_ = &files[path];
  current_->clear();
  order.push_back(path);
  return true;
}

bool MemorySink::write_file(std::span<const std::uint8_t> bytes, std::string&) {
  current_->insert(current_->end(), bytes.begin(), bytes.end());
  return true;
}

bool MemorySink::close_file(std::string&) {
  current_ = nullptr;
  return true;
}

}  // namespace unbaler
