#pragma once

// What is on disk below a folder, to check after a run that nothing changed
// outside the outputs it was meant to write.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace grim::test {

// A short fingerprint of a file's bytes (their count and FNV-1a hash), so
// that a changed file shows without printing it whole.
inline std::string fingerprint(const Bytes& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3u;
  return std::to_string(bytes.size()) + " bytes, " + std::to_string(hash);
}

// Every object below `root` but the names in `skipped` (a real folder there
// is left out with all it holds): its kind, and a link's target or a
// regular file's fingerprint, by its path relative to `root`. Links are
// never followed.
inline std::map<std::string, std::string> tree_state(const std::filesystem::path& root,
                                                     const std::vector<std::filesystem::path>& skipped = {}) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> state;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    const fs::file_status status = fs::symlink_status(path);
    if (std::find(skipped.begin(), skipped.end(), path) != skipped.end()) {
      if (fs::is_directory(status)) it.disable_recursion_pending();
      continue;
    }
    std::string what;
    if (fs::is_symlink(status)) {
      what = "link to " + fs::read_symlink(path).generic_string();
    } else if (fs::is_directory(status)) {
      what = "folder";
    } else if (fs::is_regular_file(status)) {
      what = "file of " + fingerprint(read_file(path));
    } else {
      what = "other";
    }
    state[fs::relative(path, root).generic_string()] = what;
  }
  return state;
}

}  // namespace grim::test
