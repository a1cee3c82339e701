#pragma once

// What grimkit serve serves: the game files of its PATHs, each loaded whole
// and listed once when the server starts. A PATH that is a folder is walked
// through the platform's input tree (held folders, no link followed) and
// every file in it that is a texture, an archive or a bank by its content
// is taken; nothing else is ever read. Requests name a file by its index
// here and an entry by its index in the file's listing, never by a path.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bytes/byte_buffer.h"
#include "grimkit/entries.h"
#include "grimkit/list.h"
#include "grimkit/texture_image.h"

namespace grimkit {

struct ServedFile {
  std::string path;          // as listings show it: the PATH, or PATH/relative within a folder
  std::string source;        // the PATH it came from
  grim::ByteBuffer loaded;   // a PATH that is a file
  std::vector<std::uint8_t> read;  // a file found in a folder
  FileKind kind = FileKind::unknown;
  std::vector<ArchiveEntry> archive;  // point into the bytes
  std::vector<BankEntry> bank;
  std::vector<TextureImageInfo> images;
  JsonListing json;          // as list --json shows it

  std::span<const std::uint8_t> bytes() const { return loaded.empty() ? std::span<const std::uint8_t>(read) : loaded.span(); }
  std::size_t entry_count() const;
};

struct Catalog {
  std::vector<std::unique_ptr<ServedFile>> files;
  std::vector<std::string> warnings;  // "PATH: message" for a file that could not be served
};

// The most files a folder gives and the deepest folder walked in one.
inline constexpr std::size_t kMaxServedFiles = 100000;
inline constexpr unsigned kMaxFolderDepth = 64;

// Loads and lists every PATH. A PATH that cannot be read, or a file given
// by name that is no game file, goes into `warnings`; false with the text in
// `error` when no file at all is left to serve.
bool build_catalog(const std::vector<std::string>& paths, Catalog& catalog, std::string& error);

// Lists `bytes` (already held in `file`) into it; `file.path` is kept.
void list_served_file(ServedFile& file);

// A file held in memory, `bytes` under the name `path`, listed.
std::unique_ptr<ServedFile> served_file(std::string path, std::vector<std::uint8_t> bytes);

}  // namespace grimkit
