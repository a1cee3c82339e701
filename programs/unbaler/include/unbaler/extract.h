#pragma once

// The extraction: lnk::walk_archive's walk (depth first, the files of a
// folder before its subfolders) with every folder made before anything
// inside it and every file written as the walk reaches it. The first fault or
// failure ends it with its message.
//
// Folders and files go into a grim::OutputTree rooted at the output folder,
// which a grim::OutputTreeOpener hands out once the walk knows where that
// folder is: the disk in the program, memory in the tests and the fuzzer.
// Every word goes through a grim::Console.
//
// Beyond the walk's own rules against a hostile archive (lnk/walk.h):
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

#include "platform/console.h"
#include "platform/file_identity.h"
#include "platform/input_image.h"
#include "bytes/byte_buffer.h"
#include "bytes/output_budget.h"
#include "platform/output_tree.h"
#include "lnk/archive.h"

namespace unbaler {

// State of one extraction: the archive and where it goes.
struct Extraction {
  Extraction(std::span<const std::uint8_t> image, grim::OutputTreeOpener& trees, grim::Console& console)
      : Extraction(image, trees, console, grim::output_budget_for(image.size())) {}
  // With an output budget of its own (tests and the fuzz target keep it small).
  Extraction(std::span<const std::uint8_t> image, grim::OutputTreeOpener& trees, grim::Console& console,
             std::uint64_t output_limit)
      : archive(image), trees(trees), console(console), budget(output_limit) {}

  std::span<const std::uint8_t> archive;
  grim::OutputTreeOpener& trees;
  grim::Console& console;
  // The files the run reads, which no output may replace (null: none).
  const grim::InputFiles* inputs = nullptr;
  // The image the archive is read from, when it is a mapped file that may be
  // cut during the walk (null: memory that nothing can take away), and the
  // archive's name for the message that reports a cut.
  const grim::InputImage* image = nullptr;
  std::string archiveName;
  bool cutReported = false;
  // The output folder's tree, once set_output_root has opened it.
  grim::OutputTree* tree = nullptr;
  // What the entries may still unpack to.
  grim::OutputBudget budget;
  // Full path of the folder or file being made, for messages. The text from
  // `relativePath` on is the path of the current entry inside the archive,
  // which is its path in the tree.
  std::string outputPath;
  std::size_t relativePath = 0;
  // The buffer that compressed entries are decoded into, kept from one entry
  // to the next and made larger only when an entry needs more: a new buffer
  // per entry costs the system a fresh, zeroed page for every page written.
  grim::ByteBuffer decodeBuffer;
};

// Builds "VEZODUZA_extracted/" in the folder of `archive_path` (the text up to
// its last "/" or "\\"; the current folder when there is none) into
// `outputPath`, opens the tree there (making the folder) and sets
// `relativePath` behind it. False after printing a message when the folder
// cannot be made.
bool set_output_root(Extraction& x, const char* archive_path);

// Checks the header and the root folder record, makes the output root, prints
// "Extracting the archive..." and walks the whole tree. False after printing
// a message on any error (the output root is not made when the header or the
// root record is damaged).
bool extract_archive(Extraction& x, const char* archive_path);

}  // namespace unbaler
