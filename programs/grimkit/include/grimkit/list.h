#pragma once

// grimkit list: what each FILE holds, as aligned text or as one JSON document.
//
// Text: one block per FILE, a header "PATH: KIND, N entries" and a line per
// entry, blocks apart by an empty line:
//   archive  unpacked size, stored size, stored|refpack|folder, path
//   bank     data bytes, vag|mp2, rate in Hz, duration in seconds, name
//   texture  index, tag, 4-bit|8-bit|24-bit|32-bit, WIDTHxHEIGHT, palette colours
// A damaged entry shows "damaged" in its third column (the second for a
// bank) and "-" for the values it lacks; its message goes to standard error.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/console.h"
#include "grimkit/entries.h"
#include "grimkit/options.h"

namespace grimkit {

// Lists options.files in order. Returns the exit status: 0 when every FILE
// and every entry could be listed, 1 otherwise (the rest still list).
int run_list(const Options& options, grim::Console& console);

// One file's listing as --json gives it: its kind, each entry's (or image's)
// JSON object in order, the name of their array ("entries" or "images") and
// a bank's layout as a JSON value; `error` when the file cannot be listed.
struct JsonListing {
  FileKind kind = FileKind::unknown;
  std::string error;
  std::string layout;
  std::optional<std::uint64_t> unreferenced;  // an archive's bytes that no entry references
  const char* array = "entries";
  std::vector<std::string> entries;
};
JsonListing list_json(std::span<const std::uint8_t> bytes);

// The JSON object of one file of --json, with the entries from `first` on,
// at most `count` of them (serve pages through long lists with it).
std::string json_file_object(const std::string& path, const JsonListing& listing, std::size_t first,
                             std::size_t count);

}  // namespace grimkit
