/*
 * Gathers the game files the server answers about. build_catalog tries each path first as a
 * folder, walked depth first, and otherwise as a single file; both ways end in list_served_file,
 * which detects the kind and fills the JSON listing and the typed entries together. The position
 * of a file in catalog.files is the index that requests name it by. Trouble with one path becomes
 * a warning, and only a catalog left empty is a failure.
 */
#include "grimkit/serve_catalog.h"

#include <functional>

#include "platform/input_tree.h"
#include "grimkit/input.h"

namespace grimkit {

// Only the vector that belongs to `kind` is counted. parse_extract_request checks picked entries
// against this number before exact_pattern indexes the same vector.
std::size_t ServedFile::entry_count() const {
  switch (kind) {
    case FileKind::archive: return archive.size();
    case FileKind::bank: return bank.size();
    case FileKind::texture: return images.size();
    case FileKind::unknown: return 0;
  }
  return 0;
}

// The file's bytes must be in place first, in `read` or in `loaded`, since everything here is
// derived from bytes().
void list_served_file(ServedFile& file) {
  const std::span<const std::uint8_t> bytes = file.bytes();
  file.kind = detect_kind(bytes);
  file.json = list_json(bytes);
  std::string error;  // the same text is in the JSON listing
  sdt::BankLayout layout{};
  switch (file.kind) {
    case FileKind::archive:
      list_archive(bytes, file.archive, error);
      break;
    case FileKind::bank:
      list_bank(bytes, layout, file.bank, error);
      break;
    case FileKind::texture:
      list_texture_images(bytes, file.images, error);
      break;
    case FileKind::unknown:
      break;
  }
}

// Unlike the folder walk and build_catalog, this keeps a file of unknown kind, with an
// entry_count() of 0.
std::unique_ptr<ServedFile> served_file(std::string path, std::vector<std::uint8_t> bytes) {
  auto file = std::make_unique<ServedFile>();
  file->path = std::move(path);
  file->read = std::move(bytes);
  list_served_file(*file);
  return file;
}

namespace {

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder + "/" + name;
}

// Walks the folder `root` depth first, its entries in the order of their
// names; each regular file is read and kept when it is a game file.
void walk_folder(grim::InputTree& tree, const std::string& root, Catalog& catalog) {
  // A std::function, so that the lambda can call itself by name.
  std::function<void(const std::string&, unsigned)> walk = [&](const std::string& relative, unsigned depth) {
    std::vector<grim::ListedEntry> entries;
    std::string error;
    if (!tree.list_folder(relative, entries, error)) {
      catalog.warnings.push_back(joined(root, relative) + ": " + error);
      return;
    }
    for (const grim::ListedEntry& entry : entries) {
      // The count runs over the whole catalog, earlier paths included; once it is full, every
      // level of the walk returns here.
      if (catalog.files.size() >= kMaxServedFiles) return;
      const std::string below = joined(relative, entry.name);
      if (entry.kind == grim::ListedKind::folder) {
        // The root is depth 0, so a limit of 3 would list depths 0, 1 and 2; deeper folders are
        // passed over without a warning.
        if (depth + 1 < kMaxFolderDepth) walk(below, depth + 1);
        continue;
      }
      if (entry.kind != grim::ListedKind::file) continue;  // links and devices are never read
      auto file = std::make_unique<ServedFile>();
      if (!tree.read_file(below, file->read, error)) {
        catalog.warnings.push_back(joined(root, below) + ": " + error);
        continue;
      }
      if (detect_kind(file->read) == FileKind::unknown) continue;
      file->path = joined(root, below);
      file->source = root;
      list_served_file(*file);
      catalog.files.push_back(std::move(file));
    }
  };
  walk("", 0);
}

}  // namespace

bool build_catalog(const std::vector<std::string>& paths, Catalog& catalog, std::string& error) {
  grim::DiskInputTreeOpener opener;
  for (const std::string& path : paths) {
    // The trimmed form is what joined() builds on: "data//" becomes "data", while "/" alone stays.
    std::string root = path;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::vector<grim::ListedEntry> top;
    std::string why;
    grim::InputTree* tree = opener.open(path, why);
    // Listing the top is the test for a folder; the walk then lists it again for itself.
    if (tree != nullptr && tree->list_folder("", top, why)) {
      walk_folder(*tree, root, catalog);
      continue;
    }
    auto file = std::make_unique<ServedFile>();
    file->path = path;
    file->source = path;
    if (!load_input(path, file->loaded, why)) {
      catalog.warnings.push_back(path + ": " + why);
      continue;
    }
    list_served_file(*file);
    if (file->kind == FileKind::unknown) {
      catalog.warnings.push_back(path + ": " + kUnknownKindText);
      continue;
    }
    catalog.files.push_back(std::move(file));
  }
  if (!catalog.files.empty()) return true;
  error = "no texture, archive or sound bank to serve";
  return false;
}

}  // namespace grimkit
