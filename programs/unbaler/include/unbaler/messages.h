#pragma once

// Every text Unbaler prints: the fixed lines of the run, the refusals of the
// command line and the loading, the faults of the archive walk, and what goes
// wrong while the tree is written. Each is a whole line (or, for the mismatch
// warning, a whole block), ready for the console.

#include <cstdint>
#include <string>
#include <string_view>

#include "lnk/archive.h"
#include "lnk/walk.h"
#include "refpack/refpack.h"

namespace unbaler {

// The lines that carry no name or number.
enum class Line {
  banner,      // first on standard output
  usage,       // the command line is not exactly one archive
  extracting,  // the output root is made and the walk begins
  extracted,   // the whole tree is written
};
const char* line_text(Line line);

// The message for a fault of the walk.
std::string fault_message(const lnk::Fault& fault);

// The message for the RefPack stream of the file at `path` (inside the
// archive) that the decoder stopped in with `status`.
std::string damaged_stream_message(std::string_view path, refpack::RefpackStatus status);

// The warning for a compressed entry whose stream was read to its end in a
// different number of bytes than the entry stores; `path` is the entry's
// path inside the archive.
std::string mismatch_warning(std::string_view path, const lnk::FileEntry& entry,
                             const refpack::RefpackResult& decoded);

// The archive file at `shown` (already printable) could not be opened or read.
std::string open_failure_message(std::string_view shown, std::string_view error_text);
std::string read_failure_message(std::string_view shown, std::string_view error_text);
// The file at `shown` does not start as an archive.
std::string not_an_archive_message(std::string_view shown);
// The archive of `size` bytes could not be taken into memory: larger than
// this build addresses (`too_large`), or no memory for it.
std::string load_failure_message(std::uint64_t size, bool too_large);

// The entry at `path` (inside the archive) would take the unpacked bytes past
// the output budget of `limit`.
std::string budget_message(std::string_view path, std::uint64_t limit);
// No room for the `capacity` bytes that the entry written to `full_path` decodes into.
std::string decode_allocation_message(std::size_t capacity, std::string_view full_path);
// The folder or file at `full_path` of the output tree could not be made or written.
std::string folder_failure_message(std::string_view full_path, std::string_view error_text);
std::string create_failure_message(std::string_view full_path, std::string_view error_text);
std::string write_failure_message(std::string_view full_path, std::string_view error_text);

}  // namespace unbaler
