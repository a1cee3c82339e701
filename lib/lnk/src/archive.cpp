/*
 * Reads the little-endian fields of an archive held in memory, straight from its image. The
 * readers return false and leave their result untouched when a range does not fit, and the spans
 * and names they give point into the image. Counts and offsets come back as stored, so a caller
 * passes a table through table_fits() before reading its entries by index.
 */
#include "lnk/archive.h"

#include <algorithm>
#include <cstring>

#include "bytes/byte_fields.h"
#include "refpack/refpack.h"

namespace lnk {

bool is_vezoduza_start(std::span<const std::uint8_t> first8) {
  return first8.size() >= 8 && grim::load_le32(first8, 0) == kVezoduzaMagic && grim::load_le32(first8, 4) == 0;
}

// An empty range exactly at the image's end passes. In a 100-byte image, offset 96 with length 4
// passes and offset 97 fails.
bool ArchiveView::bytes(std::size_t offset, std::size_t length,
                        std::span<const std::uint8_t>& out) const {
  // Written so that no sum can overflow: offset first, then the room behind it.
  if (offset > image_.size() || length > image_.size() - offset) return false;
  out = image_.subspan(offset, length);
  return true;
}

bool ArchiveView::u32(std::size_t offset, std::uint32_t& value) const {
  std::span<const std::uint8_t> field;
  if (!bytes(offset, 4, field)) return false;
  value = grim::load_le32(field);
  return true;
}

// The search for the zero stops at the image's end, and the zero is not part of `out`. A zero
// right at `offset` gives an empty name and true.
bool ArchiveView::name(std::size_t offset, std::string_view& out) const {
  if (offset >= image_.size()) return false;
  const auto* start = image_.data() + offset;
  const auto* zero = static_cast<const std::uint8_t*>(std::memchr(start, 0, image_.size() - offset));
  if (zero == nullptr) return false;
  out = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(zero - start));
  return true;
}

bool ArchiveView::root_folder_offset(std::uint32_t& offset) const {
  if (image_.size() < kHeaderSize) return false;
  return u32(kRootOffsetField, offset);
}

bool ArchiveView::folder_record(std::size_t offset, FolderRecord& out) const {
  std::span<const std::uint8_t> record;
  if (!bytes(offset, kFolderRecordSize, record)) return false;
  // The reader moves on with each call, so these lines must keep the stored order of the fields.
  grim::FieldReader fields(record);
  out.fileTableOffset = fields.le32();
  out.subfolderTableOffset = fields.le32();
  out.fileCount = fields.le32();
  out.subfolderCount = fields.le32();
  return true;
}

bool ArchiveView::table_fits(std::size_t offset, std::uint32_t count, std::size_t record_size) const {
  if (count == 0) return true;  // an empty table is never read, wherever it points
  if (offset > image_.size()) return false;
  // With 40 bytes behind `offset` and 16-byte records, 40 / 16 gives 2: a count of 2 fits, 3 does
  // not.
  return count <= (image_.size() - offset) / record_size;  // a division, so nothing overflows
}

// `index` is held against the image's end only, not against the folder's file count.
bool ArchiveView::file_entry(std::size_t table, std::uint32_t index, FileEntry& out) const {
  std::span<const std::uint8_t> record;
  if (!bytes(table + std::size_t{index} * kFileEntrySize, kFileEntrySize, record)) return false;
  grim::FieldReader fields(record);
  out.nameOffset = fields.le32();
  out.dataOffset = fields.le32();
  out.storedSize = fields.le32();
  out.unpackedSize = fields.le32();
  return true;
}

bool ArchiveView::subfolder_entry(std::size_t table, std::uint32_t index, SubfolderEntry& out) const {
  std::span<const std::uint8_t> record;
  if (!bytes(table + std::size_t{index} * kSubfolderEntrySize, kSubfolderEntrySize, record)) return false;
  grim::FieldReader fields(record);
  out.nameOffset = fields.le32();
  out.folderOffset = fields.le32();
  return true;
}

// Unpacked 10000, header 300 and stored 10 give max(300, 2570), so 2570 bytes if kRefpackMaxSize
// allows that many. A header size within the unpacked size always fits, which unpacked_bytes()
// needs for its zero fill.
std::size_t decode_buffer_size(std::uint32_t unpacked_size, std::uint32_t header_size,
                               std::uint32_t stored_size) {
  const std::uint64_t most_a_stream_makes =
      std::min<std::uint64_t>(std::uint64_t{stored_size} * 257, refpack::kRefpackMaxSize);
  return static_cast<std::size_t>(std::min<std::uint64_t>(
      unpacked_size, std::max<std::uint64_t>(header_size, most_a_stream_makes)));
}

}  // namespace lnk
