#pragma once

// Writing a new archive as its files are read: the records are laid out from
// the names first, each file is read, stored (or compressed) and written
// behind them once, and the records, complete at last, are written over the
// start. Only one file's bytes (and its stream) are in memory at a time, and
// the archive is the one lnk::pack_archive() makes of the same tree.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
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

// The path of every file of a tree relative to its root, by the file's
// place in memory.
class FilePaths {
 public:
  explicit FilePaths(const lnk::PackFolder& tree) { add(tree, ""); }
  const std::string& of(const lnk::PackFile& file) const { return paths_.at(&file); }

 private:
  void add(const lnk::PackFolder& folder, const std::string& path);
  std::unordered_map<const lnk::PackFile*, std::string> paths_;
};

// Writes the compact form of `archive` (lnk::compact_archive) under
// `output` as it is made; false with the failure, whose path is empty when
// the archive has no compact form.
bool write_compact_archive(const std::string& output, std::span<const std::uint8_t> archive,
                           const grim::InputFiles* inputs, grim::FileReplacer& replacer, PackWriteFailure& failure);

// Writes an archive made like `original` under `output`: the original's
// bytes piece by piece with the patches over them, then what was added.
bool write_like_archive(const std::string& output, std::span<const std::uint8_t> original,
                        const lnk::LikeArchive& archive, const grim::InputFiles* inputs, grim::FileReplacer& replacer,
                        PackWriteFailure& failure);

}  // namespace grimkit
