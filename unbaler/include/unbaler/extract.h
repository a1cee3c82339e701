#pragma once

// The walk that writes an archive's folder tree: depth first, the files of a
// folder before its subfolders, every folder made before anything inside it.
//
// Folders and files go through an ExtractSink, so the same walk writes to the
// disk in the program (DiskSink) and into memory in the tests and the fuzzer
// (their own sinks, kept with them). Every word goes through a grim::Console.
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
//   no larger (decode_buffer_size);
// - the bytes that entries unpack to (stored sizes and decode buffers) are
//   taken from an output budget (grim::output_budget_for the image's size),
//   so entries that share their data cannot fill a disk or keep the run busy
//   beyond what a genuine archive of that size could ask for.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "common/console.h"
#include "common/file_identity.h"
#include "common/output_budget.h"
#include "common/output_file.h"
#include "unbaler/archive.h"

namespace unbaler {

inline constexpr unsigned kMaxFolderDepth = 256;

class ExtractSink {
 public:
  virtual ~ExtractSink() = default;
  // The files the run reads, which no output may replace (null: none). The
  // run keeps them alive until it calls this again with null.
  virtual void protect(const grim::InputFiles* inputs) { (void)inputs; }
  // Each returns false with the system's text in `error` on a failure.
  // Makes the folder `path` (which ends in "/"), or accepts a real folder
  // that is there already.
  virtual bool make_folder(const std::string& path, std::string& error) = 0;
  virtual bool create_file(const std::string& path, std::string& error) = 0;
  virtual bool write_file(std::span<const std::uint8_t> bytes, std::string& error) = 0;
  virtual bool close_file(std::string& error) = 0;
};

// The disk: folders through grim::create_directory (a name that anything but
// a real folder bears is refused), files through grim::OutputFile (each one
// a new regular file that replaces whatever bore its name, never an input).
class DiskSink final : public ExtractSink {
 public:
  void protect(const grim::InputFiles* inputs) override { file_.protect(inputs); }
  bool make_folder(const std::string& path, std::string& error) override;
  bool create_file(const std::string& path, std::string& error) override;
  bool write_file(std::span<const std::uint8_t> bytes, std::string& error) override;
  bool close_file(std::string& error) override;

 private:
  grim::OutputFile file_;
};

// State of one extraction: the archive, where it goes, and the walk's books.
struct Extraction {
  Extraction(std::span<const std::uint8_t> image, ExtractSink& sink, grim::Console& console)
      : Extraction(image, sink, console, grim::output_budget_for(image.size())) {}
  // With an output budget of its own (tests and the fuzz target keep it small).
  Extraction(std::span<const std::uint8_t> image, ExtractSink& sink, grim::Console& console,
             std::uint64_t output_limit)
      : archive(image), sink(sink), console(console), budget(output_limit) {}

  ArchiveView archive;
  ExtractSink& sink;
  grim::Console& console;
  // What the entries may still unpack to.
  grim::OutputBudget budget;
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
// `outputPath`, makes that folder and sets `relativePath` behind it. False
// after printing a message when the folder cannot be made.
bool set_output_root(Extraction& x, const char* archive_path);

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
