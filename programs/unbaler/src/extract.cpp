#include "unbaler/extract.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "bytes/byte_buffer.h"
#include "platform/ensure_directory.h"
#include "lnk/names.h"
#include "refpack/refpack.h"

namespace unbaler {
namespace {

// The path inside the archive of the folder whose children go at
// `child_position`, made printable: "" for the root, otherwise ending in "/".
std::string folder_path(const Extraction& x, std::size_t child_position) {
  return grim::printable(std::string_view(x.outputPath).substr(x.relativePath, child_position - x.relativePath));
}

// How a folder is named in messages: its path inside the archive, or "the root folder".
std::string folder_label(const Extraction& x, std::size_t child_position) {
  if (child_position <= x.relativePath) return "the root folder";
  return folder_path(x, child_position);
}

// The entry's path inside the archive: the text behind the output root.
std::string entry_path(const Extraction& x) {
  return grim::printable(std::string_view(x.outputPath).substr(x.relativePath));
}

// The full path of the folder or file being made, for messages.
std::string full_path(const Extraction& x) { return grim::printable(x.outputPath); }

// True, after its message (once), when the archive was cut while the walk
// read it, so that what was made of its lost bytes is not the archive's:
// `every_page` also looks for pages lost without a read noticing (a write
// straight from the image then fails), for failure paths.
bool archive_cut(Extraction& x, bool every_page) {
  if (x.image == nullptr) return false;
  if (!x.cutReported) {
    if (every_page ? x.image->whole() : !x.image->cut_seen()) return false;
    x.console.errf("Couldn't read %s: %s\n", x.archiveName.c_str(), grim::kEndedEarlyText);
    x.cutReported = true;
  }
  return true;
}

// Prints the message of a failure, or, when the archive was cut while the
// walk read it (the failure may come from the bytes it lost), that instead.
void fail(Extraction& x, const std::string& message) {
  if (!archive_cut(x, true)) x.console.err(message);
}

// Reads the name at `name_offset` into `name` and checks it; prints the
// message and returns false when it is missing or not a plain name.
bool take_name(Extraction& x, std::uint32_t name_offset, std::size_t child_position,
               std::string_view& name) {
  if (!x.archive.name(name_offset, name)) {
    fail(x, grim::format_text(
        "Damaged archive: an entry name in %s lies outside the file or has no terminating zero\n",
        folder_label(x, child_position).c_str()));
    return false;
  }
  if (!lnk::is_plain_name(name)) {
    const std::string shown = folder_path(x, child_position) + grim::printable(name);
    fail(x, grim::format_text("Refusing to extract \"%s\": it is not a plain file or folder name\n", shown.c_str()));
    return false;
  }
  return true;
}

// Takes what the current entry unpacks to from the run's output budget;
// prints the message and returns false when the budget cannot cover it.
bool take_from_budget(Extraction& x, std::uint64_t bytes) {
  if (x.budget.take(bytes)) return true;
  fail(x, grim::format_text(
      "Refusing to extract \"%s\": the archive would unpack to more than %llu bytes, more than any "
      "genuine archive of its size holds\n",
      entry_path(x).c_str(), static_cast<unsigned long long>(x.budget.limit())));
  return false;
}

// The current entry's path in the tree.
std::string_view tree_path(const Extraction& x) { return std::string_view(x.outputPath).substr(x.relativePath); }

bool make_folder(Extraction& x) {
  std::string error;
  if (x.tree->make_folder(tree_path(x), error)) return true;
  fail(x, grim::folder_failure_message(x.outputPath, error));
  return false;
}

bool write_output(Extraction& x, std::span<const std::uint8_t> bytes) {
  std::string error;
  if (x.tree->write(bytes, error) && x.tree->close_file(error)) return true;
  fail(x, grim::format_text("Couldn't write %s: %s\n", full_path(x).c_str(), error.c_str()));
  return false;
}

bool create_output(Extraction& x) {
  std::string error;
  if (x.tree->create_file(tree_path(x), error)) return true;
  fail(x, grim::format_text("Couldn't create %s: %s\n", full_path(x).c_str(), error.c_str()));
  return false;
}

void print_mismatch_warning(const Extraction& x, const lnk::FileEntry& entry, const refpack::RefpackResult& decoded) {
  x.console.errf(
      "\nWARNING: # of processed bytes mismatch for %s\n"
      "\tCompressed size reported in header:\t\t0x%08X\n"
      "\tActual # of compressed bytes processed:\t\t0x%08X\n"
      "\tUncompressed size reported in header:\t\t0x%08X\n"
      "\tUncompressed size reported in RefPack's header:\t0x%08X\n"
      "Saving it anyway (using size reported in RefPack's header)...\n\n",
      entry_path(x).c_str(), entry.storedSize, decoded.consumed, entry.unpackedSize, decoded.header_size);
}

void print_damaged_stream(Extraction& x, refpack::RefpackStatus status) {
  fail(x, grim::format_text("Damaged archive: the RefPack stream of %s is damaged: %s\n", entry_path(x).c_str(),
                 refpack::refpack_status_text(status)));
}

// Writes one compressed entry whose stored bytes are `stream`.
bool extract_compressed(Extraction& x, const lnk::FileEntry& entry, std::span<const std::uint8_t> stream) {
  std::uint32_t header_size = 0;
  if (!refpack::refpack_header_size(stream, header_size)) {
    print_damaged_stream(x, refpack::RefpackStatus::SourceTruncated);
    return false;
  }
  // The file gets the header's size; more than the entry's unpacked size
  // would be bytes that no buffer of the entry holds.
  if (header_size > entry.unpackedSize) {
    fail(x, grim::format_text(
        "Damaged archive: the RefPack header of %s announces %u bytes, more than its unpacked size of %u\n",
        entry_path(x).c_str(), header_size, entry.unpackedSize));
    return false;
  }
  // The whole buffer is charged, not only the header's size: decoding may
  // fill all of it, and that work must be bounded as the writing is.
  const std::size_t capacity = lnk::decode_buffer_size(entry.unpackedSize, header_size, entry.storedSize);
  if (!take_from_budget(x, capacity)) return false;
  if (!create_output(x)) return false;

  grim::ByteBuffer buffer;
  if (!buffer.allocate(capacity)) {
    fail(x, grim::format_text("Couldn't allocate %u bytes to decompress entry %s\n", static_cast<unsigned>(capacity),
                   full_path(x).c_str()));
    return false;
  }

  const refpack::RefpackResult decoded = refpack::refpack_decode(stream, buffer.span());
  if (decoded.status != refpack::RefpackStatus::Complete) {
    print_damaged_stream(x, decoded.status);
    return false;
  }
  if (decoded.consumed != entry.storedSize) print_mismatch_warning(x, entry, decoded);
  // A stream that produced fewer bytes than its header announces leaves the
  // rest of the file zero, never whatever the buffer held before.
  if (decoded.produced < header_size)
    std::memset(buffer.data() + decoded.produced, 0, header_size - decoded.produced);
  return write_output(x, buffer.span().first(header_size));
}

bool extract_file(Extraction& x, const lnk::FileEntry& entry, std::size_t child_position) {
  std::string_view name;
  if (!take_name(x, entry.nameOffset, child_position, name)) return false;
  x.outputPath.resize(child_position);
  x.outputPath += name;

  std::span<const std::uint8_t> stored;
  if (!x.archive.bytes(entry.dataOffset, entry.storedSize, stored)) {
    fail(x, grim::format_text("Damaged archive: the data of %s reaches past the end of the file\n",
                              entry_path(x).c_str()));
    return false;
  }
  if (entry.storedSize != entry.unpackedSize) return extract_compressed(x, entry, stored);
  return take_from_budget(x, stored.size()) && create_output(x) && write_output(x, stored);
}

bool enter_subfolder(Extraction& x, const lnk::SubfolderEntry& entry, std::size_t child_position,
                     unsigned depth) {
  std::string_view name;
  if (!take_name(x, entry.nameOffset, child_position, name)) return false;
  x.outputPath.resize(child_position);
  x.outputPath += name;
  x.outputPath += '/';
  if (depth + 1 > lnk::kMaxFolderDepth) {
    fail(x, grim::format_text("Damaged archive: the folder %s lies more than %u levels deep\n", entry_path(x).c_str(),
                   lnk::kMaxFolderDepth));
    return false;
  }
  if (!make_folder(x)) return false;
  return extract_folder(x, entry.folderOffset, x.outputPath.size(), depth + 1);
}

}  // namespace

bool set_output_root(Extraction& x, const char* archive_path) {
  x.outputPath = archive_path;
  const std::size_t separator = x.outputPath.find_last_of("/\\");
  x.outputPath.resize(separator == std::string::npos ? 0 : separator + 1);
  x.outputPath += "VEZODUZA_extracted/";
  x.relativePath = x.outputPath.size();
  std::string error;
  x.tree = x.trees.open(x.outputPath, false, x.inputs, error);
  if (x.tree != nullptr) return true;
  fail(x, grim::folder_failure_message(x.outputPath, error));
  return false;
}

bool extract_folder(Extraction& x, std::uint32_t folder_offset, std::size_t child_position,
                    unsigned depth) {
  lnk::FolderRecord folder;
  if (!x.archive.folder_record(folder_offset, folder)) {
    fail(x, grim::format_text("Damaged archive: the folder record of %s lies outside the file\n",
                   folder_label(x, child_position).c_str()));
    return false;
  }
  const bool holds_entries = folder.fileCount != 0 || folder.subfolderCount != 0;
  if (holds_entries) {
    const auto known = x.walked.find(folder_offset);
    if (known != x.walked.end()) {
      fail(x, grim::format_text(known->second
                                    ? "Damaged archive: the folder %s leads back to one of its own ancestors\n"
                                    : "Damaged archive: the folder %s reuses the folder record of another folder\n",
                                folder_label(x, child_position).c_str()));
      return false;
    }
    x.walked[folder_offset] = true;
  }
  if (!x.archive.table_fits(folder.fileTableOffset, folder.fileCount, lnk::kFileEntrySize)) {
    fail(x, grim::format_text("Damaged archive: the file table of %s reaches past the end of the file\n",
                   folder_label(x, child_position).c_str()));
    return false;
  }
  if (!x.archive.table_fits(folder.subfolderTableOffset, folder.subfolderCount, lnk::kSubfolderEntrySize)) {
    fail(x, grim::format_text("Damaged archive: the subfolder table of %s reaches past the end of the file\n",
                   folder_label(x, child_position).c_str()));
    return false;
  }
  const std::uint64_t entries = std::uint64_t{folder.fileCount} + folder.subfolderCount;
  if (entries > x.entriesLeft) {
    fail(x, grim::format_text(
        "Damaged archive: the tables reached from %s hold more entries than the file has room for\n",
        folder_label(x, child_position).c_str()));
    return false;
  }
  x.entriesLeft -= entries;

  for (std::uint32_t i = 0; i < folder.fileCount; ++i) {
    lnk::FileEntry entry;
    x.archive.file_entry(folder.fileTableOffset, i, entry);  // inside: the table fits
    const bool extracted = extract_file(x, entry, child_position);
    if (!extracted || archive_cut(x, false)) return false;
  }
  for (std::uint32_t i = 0; i < folder.subfolderCount; ++i) {
    lnk::SubfolderEntry entry;
    x.archive.subfolder_entry(folder.subfolderTableOffset, i, entry);
    const bool entered = enter_subfolder(x, entry, child_position, depth);
    if (!entered || archive_cut(x, false)) return false;
  }
  if (holds_entries) x.walked[folder_offset] = false;
  return true;
}

bool extract_archive(Extraction& x, const char* archive_path) {
  std::uint32_t root = 0;
  if (!x.archive.root_folder_offset(root)) {
    fail(x, grim::format_text("Damaged archive: the file is too short for its %zu-byte header\n", lnk::kHeaderSize));
    return false;
  }
  lnk::FolderRecord unused;
  if (!x.archive.folder_record(root, unused)) {
    fail(x, "Damaged archive: the folder record of the root folder lies outside the file\n");
    return false;
  }
  x.entriesLeft = x.archive.size() / lnk::kSubfolderEntrySize;
  x.walked.clear();
  if (!set_output_root(x, archive_path)) return false;
  x.console.out("Extracting the archive...\n");
  return extract_folder(x, root, x.relativePath, 0);
}

}  // namespace unbaler
