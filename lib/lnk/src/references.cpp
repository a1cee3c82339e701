#include "lnk/references.h"

#include <algorithm>

#include "lnk/archive.h"
#include "lnk/walk.h"

namespace lnk {
namespace {

// Collects what the walk reads: every range an accepted record, table, name
// or data covers, and where the offset fields lie.
class ReferenceFinder final : public ArchiveVisitor {
 public:
  ReferenceFinder(std::span<const std::uint8_t> image, ArchiveReferences& out,
                  const std::function<void()>& after_each_file)
      : view_(image), out_(out), after_each_file_(after_each_file) {}

  bool enter_folder(const FolderStep& folder) override {
    if (folder.depth == 0) {
      field(kRootOffsetField);
      return true;
    }
    // The subfolder entry naming it lies in its parent's table, which the
    // parent's record brings in; its name is its own.
    std::uint32_t name = 0;
    view_.u32(folder.slot, name);
    field(folder.slot);
    field(folder.slot + 4);
    add_content(name, folder.name.size() + 1);
    return true;
  }
  bool leave_folder(const FolderStep& folder, const FolderRecord* record) override {
    if (record == nullptr) return true;  // the fault said so
    out_.entries += std::uint64_t{record->fileCount} + record->subfolderCount;
    add(folder.recordOffset, kFolderRecordSize);
    field(folder.recordOffset);
    field(folder.recordOffset + 4);
    add(record->fileTableOffset, std::uint64_t{record->fileCount} * kFileEntrySize);
    add(record->subfolderTableOffset, std::uint64_t{record->subfolderCount} * kSubfolderEntrySize);
    return true;
  }
  bool file(const FileStep& file) override {
    field(file.slot);
    field(file.slot + 4);
    add_content(file.entry.nameOffset, file.name.size() + 1);
    add_content(file.entry.dataOffset, file.entry.storedSize);
    if (after_each_file_) after_each_file_();
    return true;
  }
  bool fault(const Fault& fault) override {
    out_.damaged = true;
    if (fault.entry != FaultEntry::file) return true;
    if (!fault.name.empty()) add_content(fault.file.nameOffset, fault.name.size() + 1);
    add_content(fault.file.dataOffset, fault.file.storedSize);
    return true;
  }

 private:
  // The part of `length` bytes at `offset` that lies inside the image.
  void add(std::uint64_t offset, std::uint64_t length) {
    const std::uint64_t size = view_.size();
    if (offset >= size || length == 0) return;
    out_.ranges.push_back({offset, std::min(size, offset + length)});
  }
  void add_content(std::uint64_t offset, std::uint64_t length) {
    add(offset, length);
    if (offset < view_.size() && length != 0) out_.contents.push_back(out_.ranges.back());
  }
  void field(std::size_t offset) { out_.offset_fields.push_back(static_cast<std::uint32_t>(offset)); }

  ArchiveView view_;
  ArchiveReferences& out_;
  const std::function<void()>& after_each_file_;
};

// Sorts the ranges and joins those that overlap or touch.
void merge(std::vector<ByteRange>& ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
  std::size_t kept = 0;
  for (const ByteRange& range : ranges) {
    if (kept != 0 && range.begin <= ranges[kept - 1].end)
      ranges[kept - 1].end = std::max(ranges[kept - 1].end, range.end);
    else
      ranges[kept++] = range;
  }
  ranges.resize(kept);
}

// Where each old offset lands once only the kept ranges remain: the number
// of kept bytes that lie before it.
class Renumbering {
 public:
  explicit Renumbering(const std::vector<ByteRange>& ranges) : ranges_(ranges) {
    std::uint64_t kept = 0;
    for (const ByteRange& range : ranges) {
      before_.push_back(kept);
      kept += range.end - range.begin;
    }
    total_ = kept;
  }
  std::uint64_t total() const { return total_; }
  std::uint64_t operator()(std::uint64_t offset) const {
    // The first range that ends behind the offset.
    const auto found = std::upper_bound(ranges_.begin(), ranges_.end(), offset,
                                        [](std::uint64_t at, const ByteRange& range) { return at < range.end; });
    if (found == ranges_.end()) return total_;
    const auto index = static_cast<std::size_t>(found - ranges_.begin());
    return before_[index] + (offset > found->begin ? offset - found->begin : 0);
  }

 private:
  const std::vector<ByteRange>& ranges_;
  std::vector<std::uint64_t> before_;
  std::uint64_t total_ = 0;
};

// Whether an offset field shares a byte with another field, a name or a
// file's data (only a hostile archive lays them out so).
bool fields_overlap(const ArchiveReferences& references) {
  const std::vector<std::uint32_t>& fields = references.offset_fields;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k + 1 < fields.size() && fields[k + 1] < std::uint64_t{fields[k]} + 4) return true;
    const auto content = std::upper_bound(references.contents.begin(), references.contents.end(),
                                          std::uint64_t{fields[k]},
                                          [](std::uint64_t at, const ByteRange& range) { return at < range.end; });
    if (content != references.contents.end() && content->begin < std::uint64_t{fields[k]} + 4) return true;
  }
  return false;
}

// The pieces a compact archive goes out in.
constexpr std::uint64_t kPieceSize = std::uint64_t{1} << 20;

}  // namespace

bool archive_references(std::span<const std::uint8_t> image, ArchiveReferences& references,
                        const std::function<void()>& after_each_file) {
  references = {};
  if (image.size() < kHeaderSize) return false;
  references.ranges.push_back({0, kHeaderSize});
  ReferenceFinder finder(image, references, after_each_file);
  // A fault of the header or the root record ends the walk before any folder.
  if (!walk_archive(image, finder)) {
    references = {};
    return false;
  }
  merge(references.ranges);
  merge(references.contents);
  std::vector<std::uint32_t>& fields = references.offset_fields;
  std::sort(fields.begin(), fields.end());
  fields.erase(std::unique(fields.begin(), fields.end()), fields.end());
  return true;
}

std::uint64_t unreferenced_bytes(const std::vector<ByteRange>& ranges, std::uint64_t size) {
  std::uint64_t referenced = 0;
  for (const ByteRange& range : ranges) referenced += range.end - range.begin;
  return size - std::min(size, referenced);
}

bool compact_archive(std::span<const std::uint8_t> image,
                     const std::function<bool(std::span<const std::uint8_t> piece)>& write) {
  ArchiveReferences references;
  if (!archive_references(image, references) || references.damaged) return false;
  if (fields_overlap(references)) return false;
  const Renumbering renumbered(references.ranges);
  if (references.entries > renumbered.total() / kSubfolderEntrySize) return false;
  const ArchiveView view(image);
  const std::vector<std::uint32_t>& fields = references.offset_fields;
  std::size_t next_field = 0;  // the first field that does not end before the piece
  std::vector<std::uint8_t> piece;
  for (const ByteRange& range : references.ranges) {
    for (std::uint64_t at = range.begin; at < range.end; at += kPieceSize) {
      const std::uint64_t end = std::min(range.end, at + kPieceSize);
      const auto bytes = image.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(end - at));
      while (next_field < fields.size() && fields[next_field] + std::uint64_t{4} <= at) ++next_field;
      // A piece that no field touches (most of the data) goes out as it lies.
      if (next_field == fields.size() || fields[next_field] >= end) {
        if (!write(bytes)) return false;
        continue;
      }
      piece.assign(bytes.begin(), bytes.end());
      // Each field's renumbered value, byte by byte where it lies in this
      // piece (a field may cross from one piece into the next).
      for (std::size_t k = next_field; k < fields.size() && fields[k] < end; ++k) {
        std::uint32_t offset = 0;
        view.u32(fields[k], offset);  // inside: the walk read it
        const auto value = static_cast<std::uint32_t>(renumbered(offset));
        for (std::uint32_t b = 0; b < 4; ++b) {
          const std::uint64_t place = std::uint64_t{fields[k]} + b;
          if (place >= at && place < end) piece[place - at] = static_cast<std::uint8_t>(value >> (8 * b));
        }
      }
      if (!write(piece)) return false;
    }
  }
  return true;
}

bool compact_archive(std::span<const std::uint8_t> image, std::vector<std::uint8_t>& compact) {
  compact.clear();
  return compact_archive(image, [&compact](std::span<const std::uint8_t> piece) {
    compact.insert(compact.end(), piece.begin(), piece.end());
    return true;
  });
}

}  // namespace lnk
