#pragma once

// The books a walk of an archive's folder records keeps, so that a hostile
// archive cannot make the walk loop or multiply its work:
// - a folder record that holds entries is walked once: reaching it again,
//   from one of its own descendants or from anywhere else, is a fault; a
//   record with no entries may be shared by any number of folders;
// - its file and subfolder tables must lie inside the image;
// - the walk takes at most one entry for every 8 bytes of the image, so
//   tables that overlap or are shared cannot multiply the work.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "lnk/archive.h"

namespace lnk {

enum class FolderFault {
  none,
  ancestor,          // the record is one of the folder's own ancestors
  reused,            // another folder's record, walked already
  file_table,        // the file table reaches past the end of the image
  subfolder_table,   // the subfolder table reaches past the end of the image
  too_many_entries,  // the tables hold more entries than the image has room for
};

// How a fault is worded about the folder it concerns, as "the folder X" +
// text would read: "leads back to one of its own ancestors", ...
const char* folder_fault_text(FolderFault fault);

class FolderBooks {
 public:
  explicit FolderBooks(const ArchiveView& archive)
      : archive_(archive), entries_left_(archive.size() / kSubfolderEntrySize) {}

  // Checks the record at `offset` before its entries are walked and, when it
  // passes, counts its entries and marks it as being walked.
  FolderFault enter(std::uint32_t offset, const FolderRecord& record);
  // After the record's entries: it is no longer an ancestor of what follows.
  void leave(std::uint32_t offset, const FolderRecord& record);

 private:
  const ArchiveView& archive_;
  // Records with entries that the walk has entered: true while the record is
  // being walked (so it is an ancestor), false once it is done.
  std::unordered_map<std::uint32_t, bool> walked_;
  std::uint64_t entries_left_;
};

}  // namespace lnk
