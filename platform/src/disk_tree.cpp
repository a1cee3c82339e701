// The disk tree, alike on every system: the root made and held once, each
// relative path walked one component at a time through folders the tree
// holds (HeldFolders, which the input tree of input_tree.cpp walks too), and
// what becomes of an object at a file's name. The system calls behind it are
// disk_tree_system.h's.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "bytes/windows_names.h"
#include "disk_tree_system.h"
#include "platform/output_tree.h"

namespace grim {
namespace {

// How often create_file() clears the name and tries again before it gives
// up: more than once only when someone keeps putting an object there.
constexpr int kCreateAttempts = 4;

// The components of a folder's `relative` path (check_relative_path) in a
// tree whose root is open or not: false with the reason in `error` for a
// path that is not plain, then for a tree without a root (EBADF's text).
bool folder_components(std::string_view relative, bool root_open, std::vector<std::string_view>& components,
                       std::string& error) {
  if (!check_relative_path(relative, components, error)) return false;
  if (!root_open) {
    error = std::strerror(EBADF);
    return false;
  }
  return true;
}

// The same for a new file, which needs a name of its own: the root itself
// ("") is refused with EISDIR's text.
bool file_components(std::string_view relative, bool root_open, std::vector<std::string_view>& components,
                     std::string& error) {
  if (!check_relative_path(relative, components, error)) return false;
  if (components.empty()) {
    error = std::strerror(EISDIR);
    return false;
  }
  if (!root_open) {
    error = std::strerror(EBADF);
    return false;
  }
  return true;
}

// Whether a new file may replace the object that bears its name: never a
// folder (nor, where the system counts it so, a link to one), with EISDIR's
// text, and never one of the run's inputs, with kInputRefusalText.
bool may_replace(const disk::Found& found, const InputFiles& inputs, std::string& error) {
  if (found.is_folder) {
    error = std::strerror(EISDIR);
    return false;
  }
  if (inputs.contains(found.identity)) {
    error = kInputRefusalText;
    return false;
  }
  return true;
}

// Removes the file at `place` while the name bears `identity`; a name that
// bears nothing is no failure.
bool remove_if_still(const disk::Place& place, const FileIdentity& identity, std::string& error) {
  const disk::Found found = disk::look_at(place, error);
  if (found.kind == disk::Found::Kind::failed) return false;
  if (found.kind == disk::Found::Kind::nothing) return true;
  // Someone put another object at the name since: it is not ours to remove.
  if (found.is_folder || !(found.identity == identity)) {
    error = std::strerror(EEXIST);
    return false;
  }
  return disk::remove_file(place, error);
}

}  // namespace

std::string disk::HeldFolders::path_of(const std::vector<std::string_view>& components, std::size_t count) const {
  std::string path = root_path;
  for (std::size_t i = 0; i < count; ++i) {
    path += disk::kSeparator;
    path += components[i];
  }
  return path;
}

bool disk::HeldFolders::hold(const std::vector<std::string_view>& components, std::size_t count, disk::Reach reach,
                             std::string& error) {
  std::size_t kept = 0;
  while (kept < chain.size() && kept < count && chain[kept].first == components[kept]) ++kept;
  chain.resize(kept);
  for (std::size_t i = kept; i < count; ++i) {
    const std::string name(components[i]);
    const std::string path = path_of(components, i + 1);
    disk::Handle opened;
    if (!disk::open_folder({folder_of(i), name, path}, reach, opened, error)) return false;
    chain.emplace_back(name, std::move(opened));
  }
  return true;
}

struct DiskTree::Handles : disk::HeldFolders {
  disk::Handle file;
  bool file_failed = false;  // a write to the open file failed
  std::string file_error;    // what that write said
  // An earlier output written again in place holds its old bytes behind
  // what this run writes until the close cuts them off.
  std::uint64_t file_written = 0;
  std::uint64_t file_old_size = 0;

  // The file the last create_file() made or opened, for discard_file(): its
  // held folder (held until the next step that walks the tree), its name
  // and, once asked for, its identity. Set while it is open and after its
  // close failed.
  bool may_discard = false;
  disk::RawHandle discard_folder = disk::kNoHandle;
  std::string discard_name;
  std::string discard_path;
  bool discard_identity_known = false;
  FileIdentity discard_identity;

  // Keeps where the file just opened at `place` lies. Its identity is asked
  // of the open file only when a discard may need it (take_identity), so
  // that the programs which never discard pay no system call for it.
  void keep_for_discard(const disk::Place& place) {
    may_discard = true;
    discard_folder = place.folder;
    discard_name = place.name;
    discard_path = place.path;
    discard_identity_known = false;
  }

  // The open file's identity, asked once; a file whose identity the system
  // will not give is never removed.
  void take_identity() {
    if (!may_discard || discard_identity_known || !file.valid()) return;
    disk::HeldFacts facts;
    std::string ignored;
    discard_identity_known = disk::facts_of(file.get(), facts, ignored);
    discard_identity = facts.identity;
  }

  // Ends the open file and holds every folder on the way to the file
  // `relative`: the held folder it is in, its name and its whole path.
  bool reach_file(std::string_view relative, disk::RawHandle& folder, std::string& name, std::string& path,
                  std::string& error) {
    drop_file();
    may_discard = false;
    std::vector<std::string_view> components;
    if (!file_components(relative, root.valid(), components, error)) return false;
    const std::size_t parents = components.size() - 1;
    if (!hold(components, parents, disk::Reach::file, error)) return false;
    name = std::string(components.back());
    path = path_of(components, components.size());
    folder = folder_of(parents);
    return true;
  }

  void drop_file() {
    file.reset();
    file_failed = false;
    file_error.clear();
    file_written = 0;
    file_old_size = 0;
  }
};

DiskTree::DiskTree() : handles_(std::make_unique<Handles>()) {}
DiskTree::~DiskTree() = default;

bool DiskTree::open(const std::string& root_path, bool make_parents, const InputFiles* inputs,
                    std::string& error) {
  Handles& h = *handles_;
  h.drop_file();
  h.may_discard = false;
  h.chain.clear();
  h.root.reset();
  inputs_ = inputs != nullptr ? *inputs : InputFiles();

  std::string path = root_path;
  while (path.size() > 1 && is_path_separator(path.back())) path.pop_back();
  if (make_parents && !disk::make_parents(path, error)) return false;
  const disk::Place place{disk::kCurrentFolder, path, path};
  if (!disk::ensure_directory(place, error)) return false;
  // The root itself must be a real folder too: a link swapped in since it
  // was made is refused here, never followed.
  if (!disk::open_folder(place, disk::Reach::root, h.root, error)) return false;
  h.root_path = path;
  return true;
}

bool DiskTree::make_folder(std::string_view relative, std::string& error) {
  Handles& h = *handles_;
  h.may_discard = false;  // the walk may let go of the file's folder
  std::vector<std::string_view> components;
  if (!folder_components(relative, h.root.valid(), components, error)) return false;
  if (components.empty()) return true;
  const std::size_t parents = components.size() - 1;
  if (!h.hold(components, parents, disk::Reach::folder, error)) return false;
  const std::string name(components.back());
  const std::string path = h.path_of(components, components.size());
  const disk::Place place{h.folder_of(parents), name, path};
  if (!disk::ensure_directory(place, error)) return false;
  // Held from now on: what is made in it goes into this folder, whatever
  // happens to its name.
  disk::Handle opened;
  if (!disk::open_folder(place, disk::Reach::folder, opened, error)) return false;
  h.chain.emplace_back(name, std::move(opened));
  return true;
}

bool DiskTree::create_file(std::string_view relative, std::string& error) {
  Handles& h = *handles_;
  h.discard_identity_known = false;  // last_file_identity() no longer names the file before
  std::string name;
  std::string path;
  disk::RawHandle folder = disk::kNoHandle;
  if (!h.reach_file(relative, folder, name, path, error)) return false;
  const disk::Place place{folder, name, path};

  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    switch (disk::create_new_file(place, h.file, error)) {
      case disk::Made::created:
        h.keep_for_discard(place);
        return true;
      case disk::Made::failed: return false;
      case disk::Made::exists: break;
    }
    // Something bears the name: look at it, never through it.
    const disk::Found found = disk::look_at(place, error);
    if (found.kind == disk::Found::Kind::failed) return false;
    if (found.kind == disk::Found::Kind::nothing) continue;  // gone meanwhile
    // A folder, or a link or junction to one, is never removed, whatever it
    // leads to; nor is an input.
    if (!may_replace(found, inputs_, error)) return false;
    if (found.may_rewrite && disk::open_to_rewrite(place, inputs_, h.file, h.file_old_size)) {
      h.keep_for_discard(place);
      return true;
    }
    // A link, a FIFO, a device node, a socket, a file with other names, an
    // earlier output that would not open for writing: the name is cleared
    // and made anew.
    if (!disk::remove_file(place, error)) return false;
  }
  error = std::strerror(EEXIST);
  return false;
}

bool DiskTree::write(std::span<const std::uint8_t> bytes, std::string& error) {
  Handles& h = *handles_;
  if (!h.file.valid()) {
    error = std::strerror(EBADF);
    return false;
  }
  if (h.file_failed) {
    error = h.file_error;
    return false;
  }
  while (!bytes.empty()) {
    std::size_t written = 0;
    if (!disk::write_some(h.file.get(), bytes, written, h.file_error) || written == 0) {
      // A write that takes nothing and says nothing: the disk is full.
      if (written == 0 && h.file_error.empty()) h.file_error = std::strerror(ENOSPC);
      h.file_failed = true;
      error = h.file_error;
      return false;
    }
    bytes = bytes.subspan(written);
    h.file_written += written;
  }
  return true;
}

bool DiskTree::close_file(std::string& error) {
  Handles& h = *handles_;
  if (!h.file.valid()) {
    error = std::strerror(EBADF);
    return false;
  }
  bool failed = h.file_failed;
  std::string failure = h.file_error;
  // The old bytes of a file written again in place end where this run's end.
  std::string cut_error;
  if (h.file_old_size > h.file_written && !disk::cut_file(h.file.get(), h.file_written, cut_error) && !failed) {
    failed = true;
    failure = cut_error;
  }
  std::string close_error;
  const bool closed = h.file.close(close_error);
  h.drop_file();
  if (failed) {
    error = failure;
    return false;
  }
  if (!closed) {
    error = close_error;
    return false;
  }
  h.may_discard = false;
  return true;
}

void DiskTree::keep_discard_facts() { handles_->take_identity(); }

bool DiskTree::discard_file(std::string& error) {
  Handles& h = *handles_;
  h.take_identity();  // while the file is still open to ask
  // Closed first: Windows removes no name whose file is open without
  // FILE_SHARE_DELETE, and POSIX systems remove by name in any case.
  h.drop_file();
  if (!h.may_discard || !h.discard_identity_known) {
    error = std::strerror(EBADF);
    return false;
  }
  h.may_discard = false;
  return remove_if_still(disk::Place{h.discard_folder, h.discard_name, h.discard_path}, h.discard_identity, error);
}

std::unique_ptr<OutputTree> DiskTree::twin(std::string& error) {
  const Handles& h = *handles_;
  if (!h.root.valid()) {
    error = std::strerror(EBADF);
    return nullptr;
  }
  disk::RawHandle copy = disk::kNoHandle;
  if (!disk::duplicate_handle(h.root.get(), copy, error)) return nullptr;
  auto other = std::make_unique<DiskTree>();
  other->handles_->root = disk::Handle(copy);
  other->handles_->root_path = h.root_path;
  other->inputs_ = inputs_;
  return other;
}

bool DiskTree::last_file_identity(FileIdentity& identity) const {
  const Handles& h = *handles_;
  // Known from keep_discard_facts() of the last write_whole_file(), and
  // still that file's while no other file was created since.
  if (!h.discard_identity_known || h.file.valid()) return false;
  identity = h.discard_identity;
  return true;
}

bool DiskTree::remove_written_file(std::string_view relative, const FileIdentity& identity, std::string& error) {
  std::string name;
  std::string path;
  disk::RawHandle folder = disk::kNoHandle;
  if (!handles_->reach_file(relative, folder, name, path, error)) return false;
  return remove_if_still(disk::Place{folder, name, path}, identity, error);
}

}  // namespace grim
