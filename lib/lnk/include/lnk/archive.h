#pragma once

// The VEZODUZA archive format and bounds-checked access to an archive image.
//
// Every number is an unsigned 32-bit little-endian integer and every offset
// counts from the first byte of the file. The header holds the magic "FKNL",
// a zero word and, at offset 20, the offset of the root folder record. A
// folder record names a table of file entries and a table of subfolder
// entries; each entry names its name (a zero-terminated text) and its data or
// its folder record. Records may lie anywhere in the file, so every one of
// them is reached through ArchiveView, which refuses anything that does not
// lie wholly inside the image.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace lnk {

inline constexpr std::uint32_t kVezoduzaMagic = 0x4C4E4B46;  // the bytes "FKNL"
inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::size_t kRootOffsetField = 20;
inline constexpr std::size_t kFolderRecordSize = 16;
inline constexpr std::size_t kFileEntrySize = 16;
inline constexpr std::size_t kSubfolderEntrySize = 8;

struct FolderRecord {
  std::uint32_t fileTableOffset = 0;
  std::uint32_t subfolderTableOffset = 0;
  std::uint32_t fileCount = 0;
  std::uint32_t subfolderCount = 0;
};

struct FileEntry {
  std::uint32_t nameOffset = 0;
  std::uint32_t dataOffset = 0;
  std::uint32_t storedSize = 0;
  std::uint32_t unpackedSize = 0;
};

struct SubfolderEntry {
  std::uint32_t nameOffset = 0;
  std::uint32_t folderOffset = 0;
};

// True for the first 8 bytes of a VEZODUZA archive: the magic and a zero word.
// Folders nest at most this many levels below the root.
inline constexpr unsigned kMaxFolderDepth = 256;

// Size of the buffer a compressed entry is decoded into: its unpacked size,
// but no more than a stream of `stored_size` bytes can produce (257 bytes per
// stored byte, the longest copy of the 4-byte form) and no more than the
// largest size a stream header can announce, and never less than
// `header_size` (which the caller has checked against the unpacked size).
std::size_t decode_buffer_size(std::uint32_t unpacked_size, std::uint32_t header_size,
                               std::uint32_t stored_size);

bool is_vezoduza_start(std::span<const std::uint8_t> first8);

// Read-only view of a whole archive image. Every accessor returns false, and
// leaves its output alone, when what it would read does not lie inside the image.
class ArchiveView {
 public:
  explicit ArchiveView(std::span<const std::uint8_t> image) : image_(image) {}

  std::size_t size() const { return image_.size(); }

  bool u32(std::size_t offset, std::uint32_t& value) const;
  // The `length` bytes at `offset`.
  bool bytes(std::size_t offset, std::size_t length, std::span<const std::uint8_t>& out) const;
  // The text at `offset` up to (not including) its terminating zero, which
  // must lie inside the image.
  bool name(std::size_t offset, std::string_view& out) const;

  bool root_folder_offset(std::uint32_t& offset) const;
  bool folder_record(std::size_t offset, FolderRecord& out) const;
  // True when a table of `count` records of `record_size` bytes at `offset` fits.
  bool table_fits(std::size_t offset, std::uint32_t count, std::size_t record_size) const;
  // Entry `index` of a table that table_fits() has accepted.
  bool file_entry(std::size_t table, std::uint32_t index, FileEntry& out) const;
  bool subfolder_entry(std::size_t table, std::uint32_t index, SubfolderEntry& out) const;

 private:
  std::span<const std::uint8_t> image_;
};

}  // namespace lnk
