#pragma once

// A tree of files to read, the way a program that packs a folder back into a
// game file reads it: every folder listed and every file read by a path
// relative to the tree's root, never by a path the caller builds. The disk
// tree opens its root once and holds it; every folder and file below it is
// opened relative to the held folder above it, one component at a time, and
// no link is ever followed, so a folder or file swapped for a link while a
// run goes on ends that read with an error instead of pulling in what the
// link leads to. Trees in memory stand in for the disk in the tests.
//
// What a listing holds is folder_listing.h's: a link or any other object that
// is neither a real folder nor a regular file is listed as such, and a caller
// that never reads one can never pull in a file from outside the tree. A file
// read after its folder was listed must still be a regular file of the size
// the listing saw, and keep that size while it is read.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"
#include "platform/folder_listing.h"

namespace grim {

// The error text of a file that is larger than a buffer of this build can hold.
inline constexpr const char* kTooLargeForMemoryText = "it is larger than this build can hold in memory";

// The error text of a file of the tree that a link bears when it is opened:
// it was swapped for the link after its folder was listed.
inline constexpr const char* kBecameLinkText =
    "it became a symbolic link while the folder was read, and links are never followed";

// The error text of a file whose size is not what it was `when` ("when its
// folder was listed", "when it was opened"): someone writes to it, and what
// was read is no snapshot of anything.
std::string changed_size_text(const char* when, std::uint64_t then, std::uint64_t now);

class InputTree {
 public:
  virtual ~InputTree() = default;
  // The entries of the folder `relative` below the root ("" is the root
  // itself), "." and ".." left out, sorted by the bytes of their names.
  // False with the system's text in `error` when it cannot be read.
  virtual bool list_folder(std::string_view relative, std::vector<ListedEntry>& entries, std::string& error) = 0;
  // The whole of the regular file `relative` ("" is the root itself, when
  // the root is a file). False with the reason in `error` (input_file.h's
  // texts, kTooLargeForMemoryText, kBecameLinkText, changed_size_text()).
  virtual bool read_file(std::string_view relative, std::vector<std::uint8_t>& bytes, std::string& error) = 0;
};

// Where a run's input trees come from: the program opens them on the disk,
// the tests in memory. Each open() ends the tree that the one before handed
// out; what every tree read stays in files_read().
class InputTreeOpener {
 public:
  virtual ~InputTreeOpener() = default;
  // The tree rooted at `root_path` as the user gave it (a folder, or a file
  // that read_file("") reads), or null with the reason in `error`. The tree
  // lives until the next open() or the opener's end.
  virtual InputTree* open(const std::string& root_path, std::string& error) = 0;
  // The identity of every file that a tree of this opener has read, which an
  // output must never replace.
  virtual const InputFiles& files_read() const = 0;
};

// The disk. A root is looked at first by the first listing or read, which
// says what is wrong with it; the root's own path is the user's, links and
// all, as far as its last component.
class DiskInputTreeOpener final : public InputTreeOpener {
 public:
  DiskInputTreeOpener();
  ~DiskInputTreeOpener() override;
  DiskInputTreeOpener(const DiskInputTreeOpener&) = delete;
  DiskInputTreeOpener& operator=(const DiskInputTreeOpener&) = delete;

  InputTree* open(const std::string& root_path, std::string& error) override;
  const InputFiles& files_read() const override { return read_; }

 private:
  class Tree;
  InputFiles read_;
  std::unique_ptr<Tree> tree_;
};

}  // namespace grim
