#include "platform/input_tree.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "bytes/text.h"
#include "disk_tree_system.h"
#include "platform/input_file.h"
#include "platform/output_tree.h"

namespace grim {

std::string changed_size_text(const char* when, std::uint64_t then, std::uint64_t now) {
  return format_text("it changed while it was read: %llu bytes %s, %llu bytes now", static_cast<unsigned long long>(then),
                     when, static_cast<unsigned long long>(now));
}

namespace {

// `components` joined by "/": the key of a file's listed size.
std::string key_of(const std::vector<std::string_view>& components) {
  std::string key;
  for (const std::string_view component : components) {
    if (!key.empty()) key += '/';
    key += component;
  }
  return key;
}

// The whole of the open regular file `file`, `size` bytes when it was
// opened, into `bytes`; a file that ends early or grows meanwhile is refused.
bool read_whole(disk::RawHandle file, std::uint64_t size, std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t got = 0;
    if (!disk::read_at(file, done, std::span<std::uint8_t>(bytes).subspan(done), got, error)) return false;
    if (got == 0) break;
    done += got;
  }
  // The size once more, on the handle: a file cut or written to while it
  // was read gives bytes that were never its contents at any one time (the
  // start of the old file and the end of the new). A change that keeps the
  // size is not seen; nothing short of a copy the writer cannot touch
  // would see it.
  disk::HeldFacts after;
  if (!disk::facts_of(file, after, error)) return false;
  if (done != bytes.size() || after.size != size) {
    error = changed_size_text("when it was opened", size, done != bytes.size() ? done : after.size);
    return false;
  }
  return true;
}

}  // namespace

// The root held once, at its first listing or read below it; every path
// below it walked through held folders (disk_tree_system.h's HeldFolders).
// The root itself, read as a file, is opened by the user's path as given.
class DiskInputTreeOpener::Tree final : public InputTree {
 public:
  Tree(std::string root, InputFiles& read) : root_(std::move(root)), read_(read) {
    folders_.root_path = root_;
    std::string& folder = folders_.root_path;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  }

  bool list_folder(std::string_view relative, std::vector<ListedEntry>& entries, std::string& error) override {
    entries.clear();
    std::vector<std::string_view> components;
    if (!check_relative_path(relative, components, error) || !hold_root(error)) return false;
    if (!folders_.hold(components, components.size(), disk::Reach::file, error)) return false;
    const std::string path = folders_.path_of(components, components.size());
    if (!disk::list_held_folder(folders_.folder_of(components.size()), path, entries, error)) return false;
    const std::string folder = key_of(components);
    for (const ListedEntry& entry : entries)
      if (entry.kind == ListedKind::file) listed_sizes_[folder.empty() ? entry.name : folder + "/" + entry.name] = entry.size;
    return true;
  }

  bool read_file(std::string_view relative, std::vector<std::uint8_t>& bytes, std::string& error) override {
    if (relative.empty()) return read_root(bytes, error);
    std::vector<std::string_view> components;
    if (!check_relative_path(relative, components, error) || !hold_root(error)) return false;
    const std::size_t parents = components.size() - 1;
    if (!folders_.hold(components, parents, disk::Reach::file, error)) return false;
    const std::string name(components.back());
    const std::string path = folders_.path_of(components, components.size());
    disk::Handle file;
    switch (disk::open_to_read({folders_.folder_of(parents), name, path}, file, error)) {
      case disk::ReadOpen::opened: break;
      case disk::ReadOpen::link: error = kBecameLinkText; return false;
      case disk::ReadOpen::failed: return false;
    }
    // What was opened is asked of the handle, not of the name: the name may
    // bear something else by now, and only the opened object is read. Each
    // check below guards against a race between the listing and this read
    // that no test can time for sure (the race test in tests/hostile only
    // tries): only a regular file is read, since a FIFO or a device put at
    // the name would hold the run or never end, and a folder has no bytes.
    disk::HeldFacts facts;
    if (!disk::facts_of(file.get(), facts, error)) return false;
    if (facts.kind != disk::HeldFacts::Kind::regular) {
      error = facts.kind == disk::HeldFacts::Kind::folder ? std::strerror(EISDIR) : kNotRegularFileText;
      return false;
    }
    read_.add(facts.identity);
    // The size the listing saw: a file that differs was written to (an
    // editor saving, a copy still running) or swapped for another file since
    // its folder was listed, and packing it would pack something the user
    // never saw listed.
    const auto listed = listed_sizes_.find(key_of(components));
    if (listed != listed_sizes_.end() && listed->second != facts.size) {
      error = changed_size_text("when its folder was listed", listed->second, facts.size);
      return false;
    }
    if (facts.size > bytes.max_size()) {
      error = kTooLargeForMemoryText;
      return false;
    }
    return read_whole(file.get(), facts.size, bytes, error);
  }

 private:
  bool hold_root(std::string& error) {
    return folders_.root.valid() || disk::open_input_root(folders_.root_path, folders_.root, error);
  }

  // The root as a file, by the user's path.
  bool read_root(std::vector<std::uint8_t>& bytes, std::string& error) {
    InputFile file;
    if (!file.open(root_.c_str())) {
      error = file.error_text();
      return false;
    }
    read_.add(file.identity());
    if (file.size() > bytes.max_size()) {
      error = kTooLargeForMemoryText;
      return false;
    }
    bytes.resize(static_cast<std::size_t>(file.size()));
    if (!file.read_exact(0, bytes)) {
      error = file.error_text();
      return false;
    }
    return true;
  }

  std::string root_;  // as given
  disk::HeldFolders folders_;
  std::map<std::string, std::uint64_t> listed_sizes_;  // each file listed, by its relative path
  InputFiles& read_;
};

DiskInputTreeOpener::DiskInputTreeOpener() = default;
DiskInputTreeOpener::~DiskInputTreeOpener() = default;

InputTree* DiskInputTreeOpener::open(const std::string& root_path, std::string&) {
  tree_ = std::make_unique<Tree>(root_path, read_);
  return tree_.get();
}

}  // namespace grim
