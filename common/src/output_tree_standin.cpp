// STAND-IN until the real DiskTree lands: path-based, POSIX only.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/ensure_directory.h"
#include "common/output_file.h"
#include "common/output_tree.h"

namespace grim {

// One OutputFile serves the whole tree, so a single file is open at a time. After a successful
// open(), root ends in '/', and relative paths are appended to it directly.
struct DiskTree::Handles {
  std::string root;
  OutputFile file;
};

DiskTree::DiskTree() : handles_(std::make_unique<Handles>()) {}
DiskTree::~DiskTree() = default;

InputFiles identify_inputs(std::span<const std::string> names) {
  InputFiles inputs;
  for (const std::string& name : names) {
    FileIdentity identity;
    if (identity_of_file(name.c_str(), identity)) inputs.add(identity);
    // A link given as input has two identities, its target's and its own. Both are kept, because
    // OutputFile::create() compares the object bearing the name, without following a link.
    if (identity_of_name(name.c_str(), identity) && !inputs.contains(identity)) inputs.add(identity);
  }
  return inputs;
}

bool DiskTree::open(const std::string& root_path, bool make_parents, const InputFiles* inputs, std::string& error) {
  inputs_ = inputs;
  // Only the pointer is kept, so the inputs must outlive their use here.
  handles_->file.protect(inputs);
  std::string root = root_path;
  if (root.empty() || root.back() != '/') root += '/';
  if (make_parents) {
    // The search starts at 1 to skip a leading slash: "/a/b/" makes "/a/", then "/a/b/". Folders
    // that exist already count as made.
    for (std::size_t at = root.find('/', 1); at != std::string::npos; at = root.find('/', at + 1))
      if (!create_directory(root.substr(0, at + 1).c_str(), error)) return false;
  } else if (!create_directory(root.c_str(), error)) {
    return false;
  }
  handles_->root = root;
  return true;
}

namespace {
// Checks the first `folders` names below root, one level at a time. A missing folder is an error,
// so parents must be made beforehand. lstat() looks at a link itself, which is how one is noticed
// and refused.
bool walk(const std::string& root, const std::vector<std::string_view>& components, std::size_t folders,
          std::string& error) {
  std::string path = root;
  for (std::size_t k = 0; k < folders; ++k) {
    path += components[k];
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) {
      error = std::strerror(errno);
      return false;
    }
    if (S_ISLNK(facts.st_mode)) {
      error = "a folder on its way is a symbolic link";
      return false;
    }
    path += '/';
  }
  return true;
}
}  // namespace

bool DiskTree::make_folder(std::string_view relative, std::string& error) {
  std::vector<std::string_view> components;
  if (!check_relative_path(relative, components, error)) return false;
  // No names means the root itself, which open() has made.
  if (components.empty()) return true;
  if (!walk(handles_->root, components, components.size() - 1, error)) return false;
  return create_directory((handles_->root + std::string(relative)).c_str(), error);
}

bool DiskTree::create_file(std::string_view relative, std::string& error) {
  std::vector<std::string_view> components;
  if (!check_relative_path(relative, components, error)) return false;
  if (components.empty()) {
    error = std::strerror(EISDIR);
    return false;
  }
  // For "a/b/c" this checks a and a/b; the last name is left to create(), which replaces a
  // non-folder object there.
  if (!walk(handles_->root, components, components.size() - 1, error)) return false;
  if (handles_->file.create((handles_->root + std::string(relative)).c_str())) return true;
  error = handles_->file.error_text();
  return false;
}

bool DiskTree::write(std::span<const std::uint8_t> bytes, std::string& error) {
  if (handles_->file.write(bytes)) return true;
  error = handles_->file.error_text();
  return false;
}

bool DiskTree::close_file(std::string& error) {
  // Also fails when an earlier write did, even if the close itself succeeds.
  if (handles_->file.close()) return true;
  error = handles_->file.error_text();
  return false;
}

}  // namespace grim
