#pragma once

// One output folder tree, the only way any program of the kit writes files.
//
// A tree has a root folder, opened once; every folder and file below it is
// named by a path relative to that root ("sub/", "sub/x.vag"), made and
// opened one component at a time relative to folder handles the tree holds,
// never by re-resolving a full path. So a folder of the tree that someone
// swaps for a link while the run goes on either is missed (the held folder is
// still the one written into) or ends that entry with an error; no byte ever
// lands outside the root.
//
// Rules every implementation keeps:
// - a relative path is one or more plain components joined by "/" (a folder
//   path may end in "/"); an empty component, "." or ".." is refused, never
//   rewritten (check_relative_path), and so, on Windows, is a "\\" or a ":".
//   Which names a format allows (devices, control bytes) is its caller's rule;
// - a folder is made, or a real folder that is there is accepted; a name
//   borne by anything else (a file, a link even to a folder, on Windows any
//   reparse point) is refused with kSymbolicLinkText for a link and the
//   system's text ("Not a directory") for the rest;
// - a file is always a new regular file: whatever non-folder object bore the
//   name (an earlier file, a link, a FIFO, a device node, a file with other
//   hard links) is replaced, never written through or opened; a folder at the
//   name is refused ("Is a directory"), and so, on Windows, is a link or
//   junction to a folder, which is never removed;
// - a name that bears one of the run's inputs (identify_inputs) is refused
//   with kInputRefusalText, and the input is left as it is;
// - one file is open at a time; every write and the close are checked;
// - an open file can be discarded instead of closed: it is removed from its
//   held folder by name, and only while that name still bears the file the
//   tree opened (identities compared), so a run that could not finish a file
//   leaves no part of it under its final name.
//
// Each operation returns false with one error text (the system's strerror()
// text, or one of the texts below) for the caller's message; no operation
// prints or ends the program.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"

namespace grim {

inline constexpr const char* kInputRefusalText = "it is one of the files being read";

// The text for a folder, or a folder on the way to a file, whose name a
// symbolic link (on Windows any reparse point) bears.
inline constexpr const char* kSymbolicLinkText = "it is a symbolic link, not a folder";

// The one message of every program for a folder that could not be made:
// "Couldn't create directory <path>: <error_text>\n", the path as printable()
// shows it.
std::string folder_failure_message(std::string_view path, std::string_view error_text);

// The identities of the run's inputs: for each name the file it leads to
// (links followed) and, where the name is itself a link, the link too. Names
// that lead nowhere are skipped.
InputFiles identify_inputs(std::span<const std::string> names);

// Splits `relative` into its components ("a/b/" and "a/b" give "a", "b"; ""
// gives none). False, with the reason in `error`, when a component is empty,
// "." or "..", or on Windows holds "\\" or ":".
bool check_relative_path(std::string_view relative, std::vector<std::string_view>& components,
                         std::string& error);
inline constexpr const char* kBadRelativePathText = "not a plain path below the output folder";

// Whether an error text of a tree's step says that the disk, or the user's
// quota on it, is full (ENOSPC, EDQUOT; on Windows ERROR_DISK_FULL and
// ERROR_HANDLE_DISK_FULL, which the system texts give as ENOSPC's). Every
// tree words its errors as strerror() does, so the text tells the fault.
bool is_no_space_text(std::string_view error_text);

class OutputTree {
 public:
  virtual ~OutputTree() = default;

  // Makes the folder `relative` below the root ("" is the root itself, which
  // is always there). Its parent must be a real folder of the tree already
  // (made or accepted before, or found there).
  virtual bool make_folder(std::string_view relative, std::string& error) = 0;
  // Creates `relative` as a new, empty regular file in a real folder of the
  // tree that is there already, and makes it the open file (a file still open
  // is closed first, unchecked).
  virtual bool create_file(std::string_view relative, std::string& error) = 0;
  // Appends all of `bytes` to the open file.
  virtual bool write(std::span<const std::uint8_t> bytes, std::string& error) = 0;
  // Finishes the open file. False when it or an earlier write failed.
  virtual bool close_file(std::string& error) = 0;

  // Ends the open file, or the file whose close_file() has just failed (on
  // the disk: when write_whole_file() closed it, see keep_discard_facts), and
  // removes it, as the rules above say: false with the system's text when it
  // cannot be removed (an open file is closed all the same), or with EEXIST's
  // when the name bears another object by now (left as it is). A tree that
  // cannot remove files closes the file and says so (kCannotDiscardText).
  virtual bool discard_file(std::string& error);

  // create_file, write and close_file in one step.
  bool write_file(std::string_view relative, std::span<const std::uint8_t> bytes,
                  std::string& error);
  // The same, but a file whose write or close failed is discarded: false
  // with the error of the step that failed, and nothing at the name.
  // `created` tells whether the file was made (and so a write or the close
  // failed) or the name refused.
  bool write_whole_file(std::string_view relative, std::span<const std::uint8_t> bytes, bool& created,
                        std::string& error);

  // A second tree on the same root, held through a handle of its own, for
  // another thread to write files in while this one goes on: each tree is
  // used by one thread at a time, and the system keeps each step of one
  // apart from those of the other (a folder both make is made once and
  // accepted by the other). Null when this tree has none (the default), or
  // with the system's text in `error` when it cannot be made.
  virtual std::unique_ptr<OutputTree> twin(std::string& error);
  // The identity of the file that the last write_whole_file() wrote whole;
  // false when this tree does not know it (the default).
  virtual bool last_file_identity(FileIdentity& identity) const;
  // Removes the file at `relative` that this tree or a twin wrote whole,
  // only while the name still bears that file (`identity`): false with
  // EEXIST's text when it bears another object by now (left as it is), or
  // with the system's text. A tree that cannot remove files says so
  // (kCannotDiscardText).
  virtual bool remove_written_file(std::string_view relative, const FileIdentity& identity, std::string& error);

 protected:
  // Called by write_whole_file() before it closes a file it may still have to
  // discard: a tree that tells its own file from another object at the name
  // takes what it needs of the open file here, since a close that fails
  // leaves no file to ask. Only the files of write_whole_file() pay for it.
  virtual void keep_discard_facts() {}
};

inline constexpr const char* kCannotDiscardText = "the output tree cannot remove a file";

// The disk. open() makes the root from a path as the user gave it (it may end
// in "/"): with `make_parents`, every missing folder on the way; without, only
// the last component, whose parent must exist. The root's own path is taken
// as given (links in the user's own path are the user's choice); below it
// nothing is ever followed. A link at the root's own last component is
// refused (kSymbolicLinkText), as the folder it would have made. `inputs`
// (null: none) is copied.
class DiskTree final : public OutputTree {
 public:
  DiskTree();
  ~DiskTree() override;
  DiskTree(const DiskTree&) = delete;
  DiskTree& operator=(const DiskTree&) = delete;

  bool open(const std::string& root_path, bool make_parents, const InputFiles* inputs,
            std::string& error);

  bool make_folder(std::string_view relative, std::string& error) override;
  bool create_file(std::string_view relative, std::string& error) override;
  bool write(std::span<const std::uint8_t> bytes, std::string& error) override;
  bool close_file(std::string& error) override;
  bool discard_file(std::string& error) override;
  std::unique_ptr<OutputTree> twin(std::string& error) override;
  bool last_file_identity(FileIdentity& identity) const override;
  bool remove_written_file(std::string_view relative, const FileIdentity& identity, std::string& error) override;

 protected:
  void keep_discard_facts() override;

 private:
  struct Handles;  // the held folder handles and the open file (disk_tree.cpp)
  std::unique_ptr<Handles> handles_;
  InputFiles inputs_;  // a copy: the tree may outlive the caller's list
};

// Where a run's tree comes from once the run knows its root: the programs
// open a DiskTree there, the tests hand out a tree in memory. Each open()
// ends the tree that the one before handed out.
class OutputTreeOpener {
 public:
  virtual ~OutputTreeOpener() = default;
  // The tree rooted at `root_path` (as DiskTree::open takes it), or null
  // with the reason in `error`. The tree lives until the next open() or the
  // opener's end.
  virtual OutputTree* open(const std::string& root_path, bool make_parents, const InputFiles* inputs,
                           std::string& error) = 0;
};

class DiskTreeOpener final : public OutputTreeOpener {
 public:
  OutputTree* open(const std::string& root_path, bool make_parents, const InputFiles* inputs,
                   std::string& error) override;

 private:
  DiskTree tree_;
};

}  // namespace grim
