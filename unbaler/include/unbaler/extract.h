#pragma once

// The walk that writes an archive's folder tree: depth first, the files of a
// folder before its subfolders, every folder made before anything inside it.
//
// Folders and files go through an ExtractSink, so the same walk writes to the
// disk in the program (DiskSink) and into memory in the tests and the fuzzer
// (their own sinks, kept with them).
//
// Rules that keep a hostile archive from doing harm:
// - every record, table, name and data range is read through ArchiveView and
//   must lie inside the image;
// - every stored name must be one plain file or folder name (is_plain_name);
// - a folder record that holds entries is walked once: reaching it again,
//   from one of its own descendants or from anywhere else, is an error; a
//   record with no entries may be shared by any number of folders;
// - folders nest at most kMaxFolderDepth levels below the root;
// - the walk reads at most one entry for every 8 bytes of the image, so
//   tables that overlap or are shared cannot multiply the work;
// - a compressed entry is decoded into a buffer that its stream can fill and
//   no larger (decode_buffer_size).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "common/output_file.h"
#include "unbaler/archive.h"

namespace unbaler {

inline constexpr unsigned kMaxFolderDepth = 256;

class ExtractSink {
 public:
  virtual ~ExtractSink() = default;
  // Makes the folder `path` (which ends in "/"); returns only when it exists.
  virtual void make_folder(const std::string& path) = 0;
  // Each returns false with the system's text in `error` on a failure.
  virtual bool create_file(const std::string& path, std::string& error) = 0;
  virtual bool write_file(std::span<const std::uint8_t> bytes, std::string& error) = 0;
  virtual bool close_file(std::string& error) = 0;
};

// The disk: folders through grim::ensure_directory (which ends the program
// when a folder cannot be made), files through grim::OutputFile.
class DiskSink final : public ExtractSink {
 public:
  void make_folder(const std::string& path) override;
  bool create_file(const std::string& path, std::string& error) override;
  bool write_file(std::span<const std::uint8_t> bytes, std::string& error) override;
  bool close_file(std::string& error) override;

 private:
  grim::OutputFile file_;
};

// State of one extraction: the archive, where it goes, and the walk's books.
struct Extraction {
  Extraction(std::span<const std::uint8_t> image, ExtractSink& sink) : archive(image), sink(sink) {}

  ArchiveView archive;
  ExtractSink& sink;
  // Full path of the folder or file being made. The text from `relativePath`
  // on is the path of the current entry inside the archive.
  std::string outputPath;
  std::size_t relativePath = 0;

  // Folder records with entries that the walk has entered: true while the
  // record is being walked (so it is an ancestor), false once it is done.
  std::unordered_map<std::uint32_t, bool> walked;
  std::uint64_t entriesLeft = 0;  // set from the image size by extract_archive
};

// Builds "VEZODUZA_extracted/" in the folder of `archive_path` (the text up to
// its last "/" or "\\"; the current folder when there is none) into
// `outputPath`, makes that folder and sets `relativePath` behind it.
void set_output_root(Extraction& x, const char* archive_path);

// Writes every file and subfolder below the folder record at `folder_offset`;
// `child_position` is where in `outputPath` the names of its children go.
// False after printing a message when the archive is damaged or hostile or a
// file cannot be written.
bool extract_folder(Extraction& x, std::uint32_t folder_offset, std::size_t child_position,
                    unsigned depth);

// Checks the header and the root folder record, makes the output root, prints
// "Extracting the archive..." and walks the whole tree. False after printing
// a message on any error (the output root is not made when the header or the
// root record is damaged).
bool extract_archive(Extraction& x, const char* archive_path);

// Size of the buffer a compressed entry is decoded into: its unpacked size,
// but no more than a stream of `stored_size` bytes can produce (257 bytes per
// stored byte, the longest copy of the 4-byte form) and no more than the
// largest size a stream header can announce, and never less than
// `header_size` (which the caller has checked against the unpacked size).
std::size_t decode_buffer_size(std::uint32_t unpacked_size, std::uint32_t header_size,
                               std::uint32_t stored_size);

}  // namespace unbaler
