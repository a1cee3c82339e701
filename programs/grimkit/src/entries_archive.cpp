#include "grimkit/entries.h"

#include <algorithm>

#include "bytes/byte_fields.h"
#include "platform/console.h"
#include "platform/input_file.h"
#include "grimkit/texture_image.h"
#include "sdt/sound_entry.h"
#include "lnk/archive.h"
#include "lnk/archive_writer.h"
#include "lnk/folder_books.h"
#include "lnk/names.h"
#include "refpack/refpack.h"

namespace grimkit {

namespace {

// One walk over an archive's folder records, collecting every entry.
class ArchiveLister {
 public:
  ArchiveLister(std::span<const std::uint8_t> image, std::vector<ArchiveEntry>& entries)
      : archive_(image), books_(archive_), entries_(entries) {}

  // Lists the folder whose record lies at `offset` and whose path inside the
  // archive is `folder` ("" for the root, else ending in "/"). Returns the
  // fault of the folder itself ("" when there is none), which leaves
  // nothing of it listed.
  std::string list_folder(std::uint32_t offset, const std::string& folder, unsigned depth);

 private:
  // Reads the name at `name_offset` into `entry.path` behind `folder`. On a
  // fault sets `entry.error` and, when there is no name to show, names the
  // entry after its place in the folder ("(file 2)").
  bool take_name(std::uint32_t name_offset, const std::string& folder, const char* what, std::uint32_t index,
                 ArchiveEntry& entry);
  void list_file(const lnk::FileEntry& file, const std::string& folder, std::uint32_t index);
  void list_subfolder(const lnk::SubfolderEntry& subfolder, const std::string& folder, std::uint32_t index,
                      unsigned depth);

  lnk::ArchiveView archive_;
  lnk::FolderBooks books_;
  std::vector<ArchiveEntry>& entries_;
};

bool ArchiveLister::take_name(std::uint32_t name_offset, const std::string& folder, const char* what,
                              std::uint32_t index, ArchiveEntry& entry) {
  std::string_view name;
  if (!archive_.name(name_offset, name)) {
    entry.path = folder + grim::format_text("(%s %u)", what, static_cast<unsigned>(index + 1));
    entry.error = "its name lies outside the file or has no terminating zero";
    return false;
  }
  entry.path = folder + std::string(name);
  if (!lnk::is_plain_name(name)) {
    entry.error = "its name is not a plain file or folder name";
    return false;
  }
  return true;
}

void ArchiveLister::list_file(const lnk::FileEntry& file, const std::string& folder, std::uint32_t index) {
  ArchiveEntry entry;
  entry.stored = file.storedSize;
  entry.declared_size = file.unpackedSize;
  entry.size = file.unpackedSize;
  entry.refpack = file.storedSize != file.unpackedSize;
  if (take_name(file.nameOffset, folder, "file", index, entry)) {
    if (!archive_.bytes(file.dataOffset, file.storedSize, entry.data)) {
      entry.error = "its data reaches past the end of the file";
    } else if (entry.refpack) {
      std::uint32_t header_size = 0;
      if (!refpack::refpack_header_size(entry.data, header_size)) {
        entry.error = std::string("its RefPack stream is damaged: ") +
                      refpack::refpack_status_text(refpack::RefpackStatus::SourceTruncated);
      } else if (header_size > file.unpackedSize) {
        entry.error = grim::format_text("its RefPack header announces %u bytes, more than its unpacked size of %u",
                                        header_size, file.unpackedSize);
      } else {
        entry.size = header_size;  // the file gets the size the stream announces
      }
    }
  }
  if (!entry.error.empty()) entry.data = {};
  entries_.push_back(std::move(entry));
}

void ArchiveLister::list_subfolder(const lnk::SubfolderEntry& subfolder, const std::string& folder,
                                   std::uint32_t index, unsigned depth) {
  ArchiveEntry entry;
  entry.folder = true;
  const bool named = take_name(subfolder.nameOffset, folder, "folder", index, entry);
  entry.path += '/';
  if (named && depth + 1 > lnk::kMaxFolderDepth)
    entry.error = grim::format_text("it lies more than %u levels deep", lnk::kMaxFolderDepth);
  // The folder comes before what it holds; its own fault is known only after
  // the walk below it, so it is filled in by position (entries_ grows).
  const std::size_t position = entries_.size();
  entries_.push_back(entry);
  if (!entry.error.empty()) return;
  entries_[position].error = list_folder(subfolder.folderOffset, entry.path, depth + 1);
}

std::string ArchiveLister::list_folder(std::uint32_t offset, const std::string& folder, unsigned depth) {
  lnk::FolderRecord record;
  if (!archive_.folder_record(offset, record)) return "its folder record lies outside the file";
  const lnk::FolderFault fault = books_.enter(offset, record);
  if (fault != lnk::FolderFault::none) return std::string("it ") + lnk::folder_fault_text(fault);
  for (std::uint32_t i = 0; i < record.fileCount; ++i) {
    lnk::FileEntry file;
    archive_.file_entry(record.fileTableOffset, i, file);  // inside: the books checked the table
    list_file(file, folder, i);
  }
  for (std::uint32_t i = 0; i < record.subfolderCount; ++i) {
    lnk::SubfolderEntry subfolder;
    archive_.subfolder_entry(record.subfolderTableOffset, i, subfolder);
    list_subfolder(subfolder, folder, i, depth);
  }
  books_.leave(offset, record);
  return "";
}

}  // namespace

bool list_archive(std::span<const std::uint8_t> image, std::vector<ArchiveEntry>& entries, std::string& error) {
  entries.clear();
  const lnk::ArchiveView archive(image);
  std::uint32_t root = 0;
  if (!lnk::is_vezoduza_start(image)) {
    error = "not a VEZODUZA archive";
    return false;
  }
  if (!archive.root_folder_offset(root)) {
    error = grim::format_text("damaged archive: the file is too short for its %zu-byte header",
                              lnk::kHeaderSize);
    return false;
  }
  ArchiveLister lister(image, entries);
  const std::string fault = lister.list_folder(root, "", 0);
  if (!fault.empty()) {
    entries.clear();
    error = "damaged archive: the root folder: " + fault;
    return false;
  }
  return true;
}

bool unpack_archive_entry(const ArchiveEntry& entry, std::vector<std::uint8_t>& bytes, std::string& error) {
  if (entry.folder) {
    error = "it is a folder";
    return false;
  }
  if (!entry.error.empty()) {
    error = entry.error;
    return false;
  }
  // The listing has checked the stream's header, so only its commands can fail here.
  if (lnk::unpack_stored(entry.data, entry.declared_size, bytes, error)) return true;
  error = "its RefPack stream is damaged: " + error;
  return false;
}

}  // namespace grimkit
