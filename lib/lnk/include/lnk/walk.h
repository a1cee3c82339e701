#pragma once

// The one walk over an archive's folder records.
//
// The walk goes depth first, the files of a folder before its subfolders, and
// hands what it finds to an ArchiveVisitor: the folders it enters and leaves,
// every file with its checked name and stored bytes, and every fault as a
// Fault record (a code and the numbers and place it concerns, never a text).
// The visitor answers each call: false stops the walk there, true goes on
// (after a fault: past the entry or the folder the fault concerns).
//
// Rules that keep a hostile archive from doing harm:
// - every record, table, name and data range is read through ArchiveView and
//   must lie inside the image;
// - every stored name must be one plain file or folder name (is_plain_name);
// - a folder record that holds entries is walked once: reaching it again,
//   from one of its own descendants or from anywhere else, is a fault; a
//   record with no entries may be shared by any number of folders;
// - folders nest at most kMaxFolderDepth levels below the root;
// - the walk takes at most one entry for every 8 bytes of the image, so
//   tables that overlap or are shared cannot multiply the work;
// - the RefPack stream of a compressed entry must hold a whole header that
//   announces no more than the entry's unpacked size (check_stream).
// The walk does not look at the magic: the caller has checked the file's kind.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "lnk/archive.h"

namespace lnk {

enum class FaultCode {
  none,
  header_too_short,         // the image ends inside the header
  record_outside,           // a folder record lies outside the image
  ancestor,                 // a folder's record is one of its own ancestors' records
  reused,                   // a folder's record is one another folder was walked with
  file_table_outside,       // a file table reaches past the end of the image
  subfolder_table_outside,  // a subfolder table reaches past the end of the image
  too_many_entries,         // the tables hold more entries than the image has room for
  name_outside,             // an entry's name lies outside the image or has no terminating zero
  not_plain_name,           // an entry's name is not a plain file or folder name
  too_deep,                 // a subfolder lies more than kMaxFolderDepth levels below the root
  data_outside,             // a file's stored bytes reach past the end of the image
  stream_header_cut,        // a RefPack stream is too short for its header
  stream_too_large,         // a RefPack header announces more than the entry's unpacked size
  stream_damaged,           // a RefPack stream's commands stop at a fault (unpacking only: the walk never decodes)
};

// What a fault concerns: a folder's own record (and tables), or one entry of a folder.
enum class FaultEntry { folder_record, file, subfolder };

struct Fault {
  FaultCode code = FaultCode::none;
  FaultEntry entry = FaultEntry::folder_record;
  // Path inside the archive ("" for the root, else ending in "/") of the
  // folder whose record is refused, or of the folder that holds the entry.
  std::string_view folder{};
  std::uint32_t index = 0;  // the entry's place in its table, from 0
  std::string_view name{};  // the entry's name as stored, once it could be read
  // Where: the folder record, the table, the name, the data (for too_deep:
  // the subfolder's record; for header_too_short: the root offset field).
  std::size_t offset = 0;
  // The records of a table fault, the entries of too_many_entries, the
  // stored size of data_outside and the stream faults, the level of too_deep.
  std::uint64_t count = 0;
  std::uint32_t announced = 0;  // stream_too_large: the size the stream header announces
  FileEntry file{};  // a file's faults: its entry as stored
};

// A folder the walk enters: the root, or a subfolder whose name and depth passed.
struct FolderStep {
  std::string_view path;         // inside the archive: "" for the root, else ending in "/"
  std::uint32_t recordOffset = 0;
  std::size_t slot = 0;          // where the subfolder entry naming it lies (0 for the root)
  std::string_view name;         // the subfolder's name ("" for the root)
  unsigned depth = 0;            // levels below the root
};

// A file whose name, stored bytes and stream header passed.
struct FileStep {
  std::string_view path;  // inside the archive: the folder's path and the name
  std::string_view name;
  std::uint32_t index = 0;
  std::size_t slot = 0;   // where its file entry lies
  FileEntry entry;
  std::span<const std::uint8_t> stored;  // inside the image
  bool refpack = false;   // stored as a RefPack stream (stored and unpacked sizes differ)
  // The bytes it unpacks to: its unpacked size, or for a stream the size its
  // header announces (never more than the unpacked size).
  std::uint32_t size = 0;
};

class ArchiveVisitor {
 public:
  virtual ~ArchiveVisitor() = default;
  // The root once its record has been read (a root record outside the image
  // is a fault before anything is entered); a subfolder before its record is read.
  virtual bool enter_folder(const FolderStep& folder) = 0;
  // After every entered folder: `record` is its record when its entries were
  // walked, null when a fault refused the record.
  virtual bool leave_folder(const FolderStep& folder, const FolderRecord* record) = 0;
  virtual bool file(const FileStep& file) = 0;
  virtual bool fault(const Fault& fault) = 0;
};

// Walks the archive held by `image`. True when the walk came to its end,
// false when the visitor stopped it, or the header or the root record is
// damaged (nothing can be walked then, whatever the visitor answered).
bool walk_archive(std::span<const std::uint8_t> image, ArchiveVisitor& visitor);

// Checks the RefPack stream of a compressed entry against the entry's
// unpacked size: none (with the size the header announces in
// `header_size`), stream_header_cut or stream_too_large.
FaultCode check_stream(std::span<const std::uint8_t> stream, std::uint32_t unpacked_size,
                       std::uint32_t& header_size);

}  // namespace lnk
