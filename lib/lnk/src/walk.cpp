#include "lnk/walk.h"

#include <string>
#include <unordered_map>

#include "lnk/names.h"
#include "refpack/refpack.h"

namespace lnk {
namespace {

bool holds_entries(const FolderRecord& record) { return record.fileCount != 0 || record.subfolderCount != 0; }

class Walk {
 public:
  Walk(std::span<const std::uint8_t> image, ArchiveVisitor& visitor)
      : archive_(image), visitor_(visitor), entries_left_(image.size() / kSubfolderEntrySize) {}

  bool run();

 private:
  // The path of the folder or entry being walked is the first `length`
  // bytes of path_, which only ever grows behind the folders being walked.
  std::string_view path(std::size_t length) const { return std::string_view(path_).substr(0, length); }

  bool report(Fault& fault, std::size_t folder_length) {
    fault.folder = path(folder_length);
    return visitor_.fault(fault);
  }
  FolderStep step(std::uint32_t record_offset, std::size_t slot, std::string_view name, unsigned depth) const {
    return {path_, record_offset, slot, name, depth};
  }

  // The books' rules for the record at `offset` before its entries are
  // walked: when it passes, its entries are counted and it is marked as
  // being walked; else the fault's code, with its offset and count in `fault`.
  FaultCode enter_books(std::uint32_t offset, const FolderRecord& record, Fault& fault);
  bool folder(const FolderStep& folder, const FolderRecord& record);
  bool subfolder(const FolderStep& folder);
  // Reads and checks the name at `offset`; false with the fault filled in.
  bool take_name(std::uint32_t offset, Fault& fault, std::string_view& name) const;
  bool file(const FolderRecord& record, std::uint32_t index, std::size_t folder_length);
  bool subfolder_entry(const FolderRecord& record, std::uint32_t index, std::size_t folder_length,
                       unsigned depth);

  ArchiveView archive_;
  ArchiveVisitor& visitor_;
  // Records with entries that the walk has entered: true while the record is
  // being walked (so it is an ancestor), false once it is done.
  std::unordered_map<std::uint32_t, bool> walked_;
  std::uint64_t entries_left_;
  std::string path_;
};

FaultCode Walk::enter_books(std::uint32_t offset, const FolderRecord& record, Fault& fault) {
  fault.offset = offset;
  if (holds_entries(record)) {
    const auto known = walked_.find(offset);
    if (known != walked_.end()) return known->second ? FaultCode::ancestor : FaultCode::reused;
  }
  fault.offset = record.fileTableOffset;
  fault.count = record.fileCount;
  if (!archive_.table_fits(record.fileTableOffset, record.fileCount, kFileEntrySize))
    return FaultCode::file_table_outside;
  fault.offset = record.subfolderTableOffset;
  fault.count = record.subfolderCount;
  if (!archive_.table_fits(record.subfolderTableOffset, record.subfolderCount, kSubfolderEntrySize))
    return FaultCode::subfolder_table_outside;
  fault.offset = offset;
  fault.count = std::uint64_t{record.fileCount} + record.subfolderCount;
  if (fault.count > entries_left_) return FaultCode::too_many_entries;
  entries_left_ -= fault.count;
  if (holds_entries(record)) walked_[offset] = true;
  return FaultCode::none;
}

bool Walk::take_name(std::uint32_t offset, Fault& fault, std::string_view& name) const {
  fault.offset = offset;
  if (!archive_.name(offset, name)) {
    fault.code = FaultCode::name_outside;
    return false;
  }
  fault.name = name;
  if (!is_plain_name(name)) {
    fault.code = FaultCode::not_plain_name;
    return false;
  }
  return true;
}

bool Walk::file(const FolderRecord& record, std::uint32_t index, std::size_t folder_length) {
  FileStep step;
  step.index = index;
  step.slot = record.fileTableOffset + std::size_t{index} * kFileEntrySize;
  archive_.file_entry(record.fileTableOffset, index, step.entry);  // inside: the table fits
  Fault fault{.entry = FaultEntry::file, .index = index, .file = step.entry};
  if (!take_name(step.entry.nameOffset, fault, step.name)) return report(fault, folder_length);
  path_.resize(folder_length);
  path_ += step.name;
  fault.offset = step.entry.dataOffset;
  fault.count = step.entry.storedSize;
  if (!archive_.bytes(step.entry.dataOffset, step.entry.storedSize, step.stored)) {
    fault.code = FaultCode::data_outside;
    return report(fault, folder_length);
  }
  step.refpack = step.entry.storedSize != step.entry.unpackedSize;
  step.size = step.entry.unpackedSize;
  if (step.refpack) {
    fault.code = check_stream(step.stored, step.entry.unpackedSize, step.size);
    fault.announced = step.size;
    if (fault.code != FaultCode::none) return report(fault, folder_length);
  }
  step.path = path_;
  return visitor_.file(step);
}

bool Walk::subfolder_entry(const FolderRecord& record, std::uint32_t index, std::size_t folder_length,
                           unsigned depth) {
  const std::size_t slot = record.subfolderTableOffset + std::size_t{index} * kSubfolderEntrySize;
  SubfolderEntry entry;
  archive_.subfolder_entry(record.subfolderTableOffset, index, entry);
  Fault fault{.entry = FaultEntry::subfolder, .index = index};
  std::string_view name;
  if (!take_name(entry.nameOffset, fault, name)) return report(fault, folder_length);
  path_.resize(folder_length);
  path_ += name;
  path_ += '/';
  if (depth + 1 > kMaxFolderDepth) {
    fault.code = FaultCode::too_deep;
    fault.offset = entry.folderOffset;
    fault.count = depth + 1;
    return report(fault, folder_length);
  }
  const FolderStep sub = step(entry.folderOffset, slot, name, depth + 1);
  if (!visitor_.enter_folder(sub)) return false;
  return subfolder(sub);
}

bool Walk::subfolder(const FolderStep& sub) {
  FolderRecord record;
  if (!archive_.folder_record(sub.recordOffset, record)) {
    Fault fault{.code = FaultCode::record_outside, .offset = sub.recordOffset};
    if (!report(fault, sub.path.size())) return false;
    return visitor_.leave_folder(step(sub.recordOffset, sub.slot, sub.name, sub.depth), nullptr);
  }
  return folder(sub, record);
}

// Walks the entries of a folder that has been entered and whose record has been read.
bool Walk::folder(const FolderStep& entered, const FolderRecord& record) {
  const std::size_t length = entered.path.size();
  const std::uint32_t offset = entered.recordOffset;
  Fault fault;
  fault.code = enter_books(offset, record, fault);
  if (fault.code != FaultCode::none) {
    if (!report(fault, length)) return false;
    path_.resize(length);
    return visitor_.leave_folder(step(offset, entered.slot, entered.name, entered.depth), nullptr);
  }
  for (std::uint32_t i = 0; i < record.fileCount; ++i)
    if (!file(record, i, length)) return false;
  for (std::uint32_t i = 0; i < record.subfolderCount; ++i)
    if (!subfolder_entry(record, i, length, entered.depth)) return false;
  if (holds_entries(record)) walked_[offset] = false;
  path_.resize(length);
  return visitor_.leave_folder(step(offset, entered.slot, entered.name, entered.depth), &record);
}

bool Walk::run() {
  std::uint32_t root = 0;
  if (!archive_.root_folder_offset(root)) {
    Fault fault{.code = FaultCode::header_too_short, .offset = kRootOffsetField, .count = archive_.size()};
    report(fault, 0);
    return false;
  }
  FolderRecord record;
  if (!archive_.folder_record(root, record)) {
    Fault fault{.code = FaultCode::record_outside, .offset = root};
    report(fault, 0);
    return false;
  }
  const FolderStep start = step(root, 0, {}, 0);
  if (!visitor_.enter_folder(start)) return false;
  return folder(start, record);
}

}  // namespace

bool walk_archive(std::span<const std::uint8_t> image, ArchiveVisitor& visitor) {
  Walk walk(image, visitor);
  return walk.run();
}

FaultCode check_stream(std::span<const std::uint8_t> stream, std::uint32_t unpacked_size,
                       std::uint32_t& header_size) {
  header_size = 0;
  if (!refpack::refpack_header_size(stream, header_size)) return FaultCode::stream_header_cut;
  // The file gets the header's size; more than the entry's unpacked size
  // would be bytes that no buffer of the entry holds.
  if (header_size > unpacked_size) return FaultCode::stream_too_large;
  return FaultCode::none;
}

}  // namespace lnk
