#pragma once

// What a folder holds, for the programs that read a tree of files (packing
// one back into a game file). A symbolic link, a junction or any other
// object that is neither a real folder nor a regular file is listed as such,
// never followed, so a tree can never pull in a file from outside itself.

#include <cstdint>
#include <string>
#include <vector>

namespace grim {

enum class ListedKind { file, folder, other };

struct ListedEntry {
  std::string name;
  ListedKind kind = ListedKind::other;
  // A regular file's size when the folder was listed (0 for anything else),
  // which a reader holds against the file it opens.
  std::uint64_t size = 0;
};

// The entries of the folder `path` ("." and ".." left out), sorted by the
// bytes of their names. False, with the system's text in `error`, when the
// folder cannot be read.
bool list_folder(const std::string& path, std::vector<ListedEntry>& entries, std::string& error);

}  // namespace grim
