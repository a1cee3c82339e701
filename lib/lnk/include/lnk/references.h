#pragma once

// The bytes of an archive that its entries reference, and the same archive
// without any other byte.
//
// An archive may hold bytes that nothing points at: an edited copy keeps the
// old data of every replaced or removed file, and the tables and records it
// replaced, behind or between what it still uses. The referenced bytes are
// the header, every folder record the walk reads with its file and
// subfolder tables, the name (with its terminating zero) of every entry, and
// the stored bytes of every file; a damaged file entry still references its
// name and the part of its data that lies inside the image. Several entries
// may share bytes (a name, a table, an empty record): those count once.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace lnk {

// The bytes from `begin` up to (not including) `end`.
struct ByteRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// The referenced bytes of `image` as sorted ranges that neither touch nor
// overlap, with the places of every offset field the walk read (the root
// offset in the header, a record's two table offsets, an entry's name and
// data or record offsets), sorted and each once.
struct ArchiveReferences {
  std::vector<ByteRange> ranges;
  std::vector<std::uint32_t> offset_fields;
  // The names and data alone, in the same form.
  std::vector<ByteRange> contents;
  bool damaged = false;  // the walk met a fault below the root record
  // The entries of every record walked, which the walk's bound of one
  // entry for every 8 bytes of the image counts.
  std::uint64_t entries = 0;
};

// False when the header or the root record is damaged (nothing is walked).
// `after_each_file`, when given, runs after every file entry walked.
bool archive_references(std::span<const std::uint8_t> image, ArchiveReferences& references,
                        const std::function<void()>& after_each_file = {});

// How many bytes of an image of `size` bytes lie outside `ranges`.
std::uint64_t unreferenced_bytes(const std::vector<ByteRange>& ranges, std::uint64_t size);

// The archive `image` with every unreferenced byte left out: the referenced
// bytes in their order, every offset field renumbered to where what it names
// now lies (an offset at no kept byte, which only an empty table or empty
// data may hold, to the next kept byte or the end). Entry order, names, data
// and the folders' layout, shared records and tables included, stay as they
// were, so the result unpacks to the same files. False for an archive whose
// walk meets any fault, and for one whose compact form would not be the
// same archive: where an offset field overlaps a name, a file's data or
// another field (renumbering it would change them), and where the walk
// would not take it (it allows one entry for every 8 bytes of the image:
// tables shared by many records may exceed that once the gaps are gone).
// Every other rule of the walk holds for the renumbered archive as it held
// for the original, since renumbering keeps every record, name and data
// whole and every two kept places apart.
bool compact_archive(std::span<const std::uint8_t> image, std::vector<std::uint8_t>& compact);

// The same compact archive handed to `write` piece by piece, in order, as it
// is made (no piece is larger than 1 MiB); false, before any piece, for an
// archive compact_archive() refuses, and as soon as `write` returns false.
bool compact_archive(std::span<const std::uint8_t> image,
                     const std::function<bool(std::span<const std::uint8_t> piece)>& write);

}  // namespace lnk
