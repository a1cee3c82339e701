#pragma once

// What is on disk below a folder, to check after a run that nothing
// changed but the outputs it was meant to write: every entry by its path
// relative to the folder, with its kind, the bytes of a regular file and
// the target of a link. Links are not followed.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace pigmentor::test {

struct DiskEntry {
  std::string kind;  // "file", "folder", "link", "fifo" or "other"
  grim::test::Bytes bytes;
  std::string target;
  friend bool operator==(const DiskEntry&, const DiskEntry&) = default;
};
using DiskSnapshot = std::map<std::string, DiskEntry>;

DiskSnapshot snapshot(const std::filesystem::path& root);

// The paths that were added, removed or changed, in sorted order.
std::vector<std::string> changed_entries(const DiskSnapshot& before, const DiskSnapshot& after);

}  // namespace pigmentor::test
