/*
 * Keeps a folder walk finite: enter() checks a record before its entries are walked, and leave()
 * follows once they are done. Both share walked_, where true marks a folder still being walked and
 * false a finished one.
 */
#include "lnk/folder_books.h"

namespace lnk {

namespace {

bool holds_entries(const FolderRecord& record) { return record.fileCount != 0 || record.subfolderCount != 0; }

}  // namespace

const char* folder_fault_text(FolderFault fault) {
  switch (fault) {
    case FolderFault::none:
      return "";
    case FolderFault::ancestor:
      return "leads back to one of its own ancestors";
    case FolderFault::reused:
      return "reuses the folder record of another folder";
    case FolderFault::file_table:
      return "has a file table that reaches past the end of the file";
    case FolderFault::subfolder_table:
      return "has a subfolder table that reaches past the end of the file";
    case FolderFault::too_many_entries:
      return "has tables that hold more entries than the file has room for";
  }
  return "";
}

FolderFault FolderBooks::enter(std::uint32_t offset, const FolderRecord& record) {
  // An empty record has nothing to walk twice, so several folders may share one.
  if (holds_entries(record)) {
    const auto known = walked_.find(offset);
    if (known != walked_.end()) return known->second ? FolderFault::ancestor : FolderFault::reused;
  }
  if (!archive_.table_fits(record.fileTableOffset, record.fileCount, kFileEntrySize))
    return FolderFault::file_table;
  if (!archive_.table_fits(record.subfolderTableOffset, record.subfolderCount, kSubfolderEntrySize))
    return FolderFault::subfolder_table;
  const std::uint64_t entries = std::uint64_t{record.fileCount} + record.subfolderCount;
  // The budget covers the whole walk: leave() gives nothing back, and a refused record uses none.
  if (entries > entries_left_) return FolderFault::too_many_entries;
  entries_left_ -= entries;
  if (holds_entries(record)) walked_[offset] = true;
  return FolderFault::none;
}

void FolderBooks::leave(std::uint32_t offset, const FolderRecord& record) {
  // Call this only after enter() returned none; after an ancestor fault it would unmark a folder
  // still being walked.
  if (holds_entries(record)) walked_[offset] = false;
}

}  // namespace lnk
