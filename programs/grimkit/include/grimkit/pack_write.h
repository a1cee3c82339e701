#pragma once

// Writing a new archive as its files are read: the records are laid out from
// the names first, each file is read, stored (or compressed) and written
// behind them once, and the records, complete at last, are written over the
// start. Only one file's bytes (and its stream) are in memory at a time, and
// the archive is the one lnk::pack_archive() makes of the same tree.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lnk/archive_writer.h"
#include "platform/console.h"
#include "platform/replace_file.h"

namespace grimkit {

// Why a streamed archive was not written: the path to name and the message.
struct PackWriteFailure {
  std::string path;
  std::string text;
};

struct NewArchive {
  // The tree by its names; its files' bytes are not used.
  const lnk::PackFolder* tree = nullptr;
  // Reads a file by its path relative to the tree's root; false with the
  // failure filled in.
  std::function<bool(const std::string& relative, std::vector<std::uint8_t>& bytes, PackWriteFailure& failure)> read;
  lnk::PackEncoder encode;
  std::string source;  // the tree as the user named it, for a fault of its names or size
  std::string output;
  const grim::InputFiles* inputs = nullptr;  // never written over
  // The progress line on standard error ("N of M entries, ..."), and the
  // terminal's width.
  bool progress = false;
  std::size_t columns = 0;
};

// True when the archive was written under job.output; false with the failure.
bool write_new_archive(const NewArchive& job, grim::FileReplacer& output, grim::Console& console,
                       PackWriteFailure& failure);

// The relative path of every file of `tree`, by the file's place in memory.
void file_paths(const lnk::PackFolder& tree, const std::string& folder,
                std::vector<std::pair<const lnk::PackFile*, std::string>>& paths);

}  // namespace grimkit
