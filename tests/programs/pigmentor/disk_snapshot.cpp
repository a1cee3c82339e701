/*
 * Records a folder tree as a map from relative path to entry and compares two such maps. A test
 * takes one snapshot before a run and one after, then asks for the paths that differ. File
 * contents are held in memory, so the tree should be small.
 */
#include "disk_snapshot.h"

#include <algorithm>
#include <fstream>

namespace pigmentor::test {
namespace fs = std::filesystem;

namespace {

// In one read, so that a large input costs little.
grim::test::Bytes read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  grim::test::Bytes bytes(static_cast<std::size_t>(fs::file_size(path)));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Drops the tail if fewer bytes came than the size promised.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

DiskSnapshot snapshot(const fs::path& root) {
  DiskSnapshot entries;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    DiskEntry entry;
    // The link's own status, since a followed link would be recorded as its target's kind.
    const fs::file_status status = item.symlink_status();
    if (fs::is_symlink(status)) {
      entry.kind = "link";
      entry.target = fs::read_symlink(item.path()).generic_string();
    } else if (fs::is_directory(status)) {
      entry.kind = "folder";
    } else if (fs::is_regular_file(status)) {
      entry.kind = "file";
      entry.bytes = read_whole(item.path());
    } else if (fs::is_fifo(status)) {
      entry.kind = "fifo";
    } else {
      entry.kind = "other";
    }
    // Forward slashes on every platform.
    entries[item.path().lexically_relative(root).generic_string()] = entry;
  }
  return entries;
}

std::vector<std::string> changed_entries(const DiskSnapshot& before, const DiskSnapshot& after) {
  std::vector<std::string> changed;
  for (const auto& [path, entry] : before) {
    const auto now = after.find(path);
    if (now == after.end() || !(now->second == entry)) changed.push_back(path);
  }
  for (const auto& [path, entry] : after)
    if (before.count(path) == 0) changed.push_back(path);
  // Added paths were appended after the others, so the joined list needs sorting.
  std::sort(changed.begin(), changed.end());
  return changed;
}

}  // namespace pigmentor::test
