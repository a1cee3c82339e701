#pragma once

// The system calls under the disk tree (disk_tree.cpp), one set in
// posix/output_tree.cpp and one in windows/output_tree.cpp. What the tree
// decides (walking a relative path component by component, the checks of
// each name, what becomes of an object at a file's name, the held folders
// and the run's inputs) is written once in disk_tree.cpp; these calls only
// make, open, look at and remove one name each, with the system's texts.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_identity.h"
#include "platform/folder_listing.h"

namespace grim::disk {

// A descriptor on POSIX systems, a HANDLE on Windows; -1 is none on both.
using RawHandle = std::intptr_t;
inline constexpr RawHandle kNoHandle = -1;

// Closes `handle`; false, with the system's text, when the close fails.
bool close_handle(RawHandle handle, std::string& error);

// A second handle on what `handle` holds (the same open folder), for a twin
// tree; false with the system's text.
bool duplicate_handle(RawHandle handle, RawHandle& copy, std::string& error);

// A held folder or the open file, closed when it goes.
class Handle {
 public:
  Handle() = default;
  explicit Handle(RawHandle raw) : raw_(raw) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : raw_(std::exchange(other.raw_, kNoHandle)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      raw_ = std::exchange(other.raw_, kNoHandle);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  RawHandle get() const { return raw_; }
  bool valid() const { return raw_ != kNoHandle; }
  // Closes the handle; false with the system's text when the close fails.
  bool close(std::string& error) { return !valid() || close_handle(std::exchange(raw_, kNoHandle), error); }
  void reset() {
    std::string ignored;
    close(ignored);
  }

 private:
  RawHandle raw_ = kNoHandle;
};

// One name of the tree: the held folder it is in, the name itself, and the
// whole path from the root's path down (the root's own place has the root's
// path for both and kCurrentFolder for its folder). POSIX calls take the
// folder and the name, Windows ones the path.
struct Place {
  RawHandle folder;
  const std::string& name;
  const std::string& path;
};
extern const RawHandle kCurrentFolder;

// The separator the tree joins a path with.
extern const char kSeparator;

// Every folder on the way to the root `path` (its separators trimmed),
// through the user's own path as it resolves.
bool make_parents(const std::string& path, std::string& error);

// The tree's step for making one folder: makes the folder at `place`, or
// accepts a real folder that is there. A name borne by anything else (a
// file, a link even to a folder, on Windows any reparse point) is refused,
// kSymbolicLinkText for a link, and so is any other failure, each with the
// system's text; nothing is ever made through a link.
bool ensure_directory(const Place& place, std::string& error);

// What a folder is held for: as the root, as a folder being made (or on the
// way to one), or on the way to a file. On Windows the first two give the
// system's own texts, for the folder message, the third the C library's.
enum class Reach { root, folder, file };

// Opens the folder at `place` and holds it; only a real folder will do (a
// link is refused with kSymbolicLinkText, anything else with "Not a
// directory" or the system's text for it). Below the root nothing is
// followed; the root's own path is taken as the user gave it.
bool open_folder(const Place& place, Reach reach, Handle& opened, std::string& error);

// Makes `place` a new, empty regular file, never through a link.
enum class Made { created, exists, failed };
Made create_new_file(const Place& place, Handle& file, std::string& error);

// What bears the name at `place`, looked at without following it.
struct Found {
  enum class Kind { nothing, object, failed } kind = Kind::nothing;
  bool is_folder = false;  // a folder, or a link the system counts as one
  FileIdentity identity;
  // Worth writing again in place (open_to_rewrite decides on the handle).
  bool may_rewrite = false;
};
Found look_at(const Place& place, std::string& error);

// Opens the earlier output at `place` to be written again where it is: a
// plain file with no other name, spelt as `place` spells it, none of
// `inputs`, checked on the opened handle; false leaves the name to
// remove_file(), with nothing written.
bool open_to_rewrite(const Place& place, const InputFiles& inputs, Handle& file, std::uint64_t& old_size);

// Removes the non-folder object at `place`; one already gone is no failure.
bool remove_file(const Place& place, std::string& error);

// Writes a first part of `bytes` (not empty) to `file`: how much in
// `written`, which is 0 when the disk took nothing and said nothing. False
// with the system's text when the write fails.
bool write_some(RawHandle file, std::span<const std::uint8_t> bytes, std::size_t& written, std::string& error);

// Cuts `file` to `size` bytes.
bool cut_file(RawHandle file, std::uint64_t size, std::string& error);

// The folders a tree holds (disk_tree.cpp), for the output tree and the
// input tree alike: the root, held once, and the chain of folders from it
// down to the folder in use, by name, each held open; the next name in the
// same folder reuses them.
struct HeldFolders {
  Handle root;
  std::string root_path;  // as given, without trailing separators
  std::vector<std::pair<std::string, Handle>> chain;

  // The full path of the first `count` components below the root.
  std::string path_of(const std::vector<std::string_view>& components, std::size_t count) const;
  // The handle of the folder that holds the first `count` components.
  RawHandle folder_of(std::size_t count) const { return count == 0 ? root.get() : chain[count - 1].second.get(); }
  // Holds every folder of the first `count` components, opening what the
  // chain does not hold yet, each relative to the one above it and never
  // through a link (open_folder). False with `error` when one is missing or
  // is not a real folder.
  bool hold(const std::vector<std::string_view>& components, std::size_t count, Reach reach, std::string& error);
};

// --- reading a tree (input_tree.cpp)

// Opens the root of a tree to read and holds it: the user's own path,
// followed to its end as the user gave it; only a folder will do. False with
// the text a listing of the path gives (list_folder).
bool open_input_root(const std::string& path, Handle& opened, std::string& error);

// The entries of the held folder `folder` (whose path is `path`), as
// list_folder() gives them, each regular file with its size.
bool list_held_folder(RawHandle folder, const std::string& path, std::vector<ListedEntry>& entries,
                      std::string& error);

// Opens the object at `place` for reading, never through a link and without
// waiting on it (a FIFO): `link` when a link bears the name, `failed` with
// the system's text (kNotRegularFileText for a socket).
enum class ReadOpen { opened, link, failed };
ReadOpen open_to_read(const Place& place, Handle& file, std::string& error);

// What the open object `file` is, asked of the handle itself.
struct HeldFacts {
  enum class Kind { regular, folder, other } kind = Kind::other;
  std::uint64_t size = 0;
  FileIdentity identity;
};
bool facts_of(RawHandle file, HeldFacts& facts, std::string& error);

// Reads up to `into.size()` bytes of `file` at `offset`: how many in `got`,
// 0 at the end of the file. False with the system's text when the read fails.
bool read_at(RawHandle file, std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got,
             std::string& error);

}  // namespace grim::disk
