/*
 * Creates output files and refuses a path that runs through a symbolic link below the output
 * folder.
 */
#include <filesystem>
#include <system_error>

#include "common/ensure_directory.h"
#include "soundsift/output_sink.h"

namespace soundsift {

namespace {

// Whether `c` separates folder parts of a file name on this system.
bool is_separator(char c) {
#if defined(_WIN32)
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

}  // namespace

// Tests each folder part behind the prefix: with folder "out/" and path "out/a/b.vag" that is
// "out/a" alone, so neither the folder itself nor the file's own name is looked at.
bool passes_through_link(const std::string& path, const std::string& folder) {
  if (path.compare(0, folder.size(), folder) != 0) return false;
  for (std::size_t at = folder.size(); at < path.size(); ++at) {
    if (!is_separator(path[at])) continue;
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path.substr(0, at), error))) return true;
  }
  return false;
}

void DiskSink::make_folder(const std::string& path) {
  grim::ensure_directory(path.c_str());
  folder_ = path;
}

bool DiskSink::create(const std::string& path) {
  // Clears an earlier refusal, so that the reason belongs to this call alone.
  refusal_ = nullptr;
  if (passes_through_link(path, folder_)) {
    refusal_ = kThroughLinkText;
    return false;
  }
  return file_.create(path.c_str());
}

}  // namespace soundsift
