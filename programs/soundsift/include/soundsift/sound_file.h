#pragma once

// Writing one sound of a bank as a file in the bank's output tree, and the
// message when that fails.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "bytes/output_budget.h"
#include "platform/console.h"
#include "platform/output_tree.h"
#include "sdt/sound_entry.h"

namespace soundsift {

// An entry's file name as a path below the bank's folder, for an output
// tree: the folder parts are split at "/" (on Windows also at "\\", which
// the system takes for one) and empty parts dropped, as the system drops
// them in a path ("/x" and "a//b" name the files "x" and "a/b"). No part can
// be "." or "..": the base name ends at its first dot.
std::string entry_relative_path(std::string_view fileName);


// Why an entry's file could not be written: the step that failed ("create"
// or "write"; the close counts as writing) and the tree's text.
struct EntryFileFailure {
  const char* step = "";
  std::string text;
};

// Writes the entry's file, the same bytes as sdt::entry_file_bytes() (the header
// and the data each with one write, the data never copied), as `relative` in
// `tree`, and closes it. False, with what failed, when a step fails.
bool write_entry_file(grim::OutputTree& tree, std::string_view relative, std::span<const std::uint8_t> data,
                      const sdt::SdtEntryHeader& header, sdt::SoundKind kind, EntryFileFailure& failure);

// The reason a message gives when a folder part of an entry's name is a
// symbolic link: the file is not made there, wherever the link points.
inline constexpr const char* kThroughLinkText = "a folder on its way is a symbolic link";

// Where one bank's sounds go and where the messages about them are written.
struct BankOutput {
  // The bank's folder path, ending in "/", then the file name of the entry
  // being written: for messages; the files go into `files`, whose root is
  // that folder.
  std::string outputPath;
  // Where the entry's file name starts in outputPath.
  std::size_t nameArea = 0;
  grim::OutputTree& files;
  grim::Console& console;
  // What the bank's files may still take, in bytes.
  grim::OutputBudget budget = grim::OutputBudget(std::numeric_limits<std::uint64_t>::max());
};

// Creates the entry's file in the bank's folder (the root of output.files)
// and writes it. True when the file was created, written and closed; false
// after writing its own message to the console.
bool write_sound_entry(std::span<const std::uint8_t> data, const sdt::SdtEntryHeader& header,
                       BankOutput& output);

}  // namespace soundsift
