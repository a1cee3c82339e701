#include "grimkit/entries.h"

#include "bytes/text.h"
#include "grimkit/archive_texts.h"
#include "lnk/archive.h"
#include "lnk/archive_writer.h"
#include "lnk/walk.h"
#include "refpack/refpack.h"

namespace grimkit {

namespace {

// The walk's visitor that lists every entry: a damaged entry is listed with
// its fault, a damaged folder with its fault and nothing below it; only a
// fault of the header or of the root folder's record ends the listing.
class ArchiveLister final : public lnk::ArchiveVisitor {
 public:
  ArchiveLister(std::vector<ArchiveEntry>& entries, const std::function<void()>& now_and_then)
      : entries_(entries), now_and_then_(now_and_then) {}

  // The fault that refused the whole archive ("" when there is none).
  const std::string& error() const { return error_; }

  bool enter_folder(const lnk::FolderStep& folder) override {
    if (folder.depth == 0) return true;
    ArchiveEntry entry;
    entry.folder = true;
    entry.path = std::string(folder.path);
    // The folder comes before what it holds; its own fault is known only
    // once its record is read, so it is filled in by position.
    open_.push_back(entries_.size());
    entries_.push_back(std::move(entry));
    return true;
  }
  bool leave_folder(const lnk::FolderStep& folder, const lnk::FolderRecord*) override {
    if (folder.depth != 0) open_.pop_back();
    return true;
  }
  bool file(const lnk::FileStep& file) override {
    ArchiveEntry entry = file_entry(file.entry);
    entry.path = std::string(file.path);
    entry.size = file.size;  // a stream's file gets the size its header announces
    entry.data = file.stored;
    entries_.push_back(std::move(entry));
    if (now_and_then_ && entries_.size() % kListedBetweenCalls == 0) now_and_then_();
    return true;
  }
  bool fault(const lnk::Fault& fault) override;

 private:
  static ArchiveEntry file_entry(const lnk::FileEntry& file) {
    ArchiveEntry entry;
    entry.stored = file.storedSize;
    entry.declared_size = file.unpackedSize;
    entry.size = file.unpackedSize;
    entry.refpack = file.storedSize != file.unpackedSize;
    return entry;
  }

  std::vector<ArchiveEntry>& entries_;
  const std::function<void()>& now_and_then_;
  std::vector<std::size_t> open_;  // the positions of the folders being walked
  std::string error_;
};

bool ArchiveLister::fault(const lnk::Fault& fault) {
  if (fault.code == lnk::FaultCode::header_too_short) {
    error_ = archive_fault_text(fault);
    return false;
  }
  if (fault.entry == lnk::FaultEntry::folder_record) {
    if (open_.empty()) {
      error_ = "damaged archive: the root folder: " + archive_fault_text(fault);
      return false;
    }
    entries_[open_.back()].error = archive_fault_text(fault);
    return true;
  }
  const bool folder = fault.entry == lnk::FaultEntry::subfolder;
  ArchiveEntry entry = folder ? ArchiveEntry{} : file_entry(fault.file);
  entry.folder = folder;
  entry.path = std::string(fault.folder);
  // An entry whose name cannot be read is named after its place in the folder.
  if (fault.code == lnk::FaultCode::name_outside)
    entry.path += grim::format_text("(%s %u)", folder ? "folder" : "file", static_cast<unsigned>(fault.index + 1));
  else
    entry.path += fault.name;
  if (folder) entry.path += '/';
  entry.error = archive_fault_text(fault);
  entries_.push_back(std::move(entry));
  return true;
}

}  // namespace

bool list_archive(std::span<const std::uint8_t> image, std::vector<ArchiveEntry>& entries, std::string& error,
                  const std::function<void()>& now_and_then) {
  entries.clear();
  if (!lnk::is_vezoduza_start(image)) {
    error = "not a VEZODUZA archive";
    return false;
  }
  ArchiveLister lister(entries, now_and_then);
  lnk::walk_archive(image, lister);
  if (!lister.error().empty()) {
    entries.clear();
    error = lister.error();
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
  // The listing has checked the stream's header, so only its commands should fail here.
  lnk::UnpackFault fault;
  if (lnk::unpack_stored(entry.data, entry.declared_size, bytes, fault)) return true;
  error = unpack_fault_text(fault, entry.declared_size);
  return false;
}

}  // namespace grimkit
