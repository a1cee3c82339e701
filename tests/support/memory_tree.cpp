/*
 * Holds an output tree in two containers, one for folders and one for file bytes, both keyed by
 * the path that joined() rebuilds from the checked components. The two calls that make entries
 * change them only after every refusal has been ruled out, so a failed call adds no folder, file
 * or step. A successful create_file() selects the one open file, and write() and close_file() act
 * on it through the shared open_, is_open_ and failed_.
 */
#include "memory_tree.h"

#include <cerrno>
#include <cstring>

namespace grim::testing {
namespace {

std::string joined(const std::vector<std::string_view>& components) {
  std::string path;
  for (const auto& component : components) {
    if (!path.empty()) path += '/';
    path += component;
  }
  return path;
}

// "a/b/x" gives "a/b"; a name without a slash gives "", the root, which is in folders from the
// start.
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// The first matching failure in list order supplies the text, and it stays in the list for later
// calls.
bool MemoryTree::injected(Step step, const std::string& path, std::string& error) const {
  for (const auto& failure : failures) {
    if (failure.step == step && (failure.path.empty() || failure.path == path)) {
      error = failure.text;
      return true;
    }
  }
  return false;
}

bool MemoryTree::make_folder(std::string_view relative, std::string& error) {
  std::vector<std::string_view> components;
  if (!check_relative_path(relative, components, error)) return false;
  const std::string path = joined(components);
  if (injected(Step::make_folder, path, error)) return false;
  if (files.count(path) != 0) {
    error = std::strerror(ENOTDIR);
    return false;
  }
  if (folders.count(parent_of(path)) == 0) {
    error = std::strerror(ENOENT);
    return false;
  }
  folders.insert(path);
  steps.push_back("folder " + path);
  return true;
}

bool MemoryTree::create_file(std::string_view relative, std::string& error) {
  // Cleared before any check, so after a refused create, write() and close_file() fail with EBADF
  // instead of reaching the previous file.
  is_open_ = false;
  std::vector<std::string_view> components;
  if (!check_relative_path(relative, components, error)) return false;
  const std::string path = joined(components);
  if (path.empty() || folders.count(path) != 0) {
    error = std::strerror(EISDIR);
    return false;
  }
  if (injected(Step::create_file, path, error)) return false;
  if (inputs.count(path) != 0) {
    error = kInputRefusalText;
    return false;
  }
  if (folders.count(parent_of(path)) == 0) {
    error = std::strerror(files.count(parent_of(path)) != 0 ? ENOTDIR : ENOENT);
    return false;
  }
  // Makes a new entry or empties an existing one: creating the same path twice keeps only the
  // later bytes.
  files[path].clear();
  open_ = path;
  is_open_ = true;
  failed_ = false;
  steps.push_back("create " + path);
  return true;
}

bool MemoryTree::write(std::span<const std::uint8_t> bytes, std::string& error) {
  if (!is_open_) {
    error = std::strerror(EBADF);
    return false;
  }
  if (injected(Step::write, open_, error)) {
    // Stays set until the next successful create, so the close fails too, even if a later write
    // succeeds.
    failed_ = true;
    return false;
  }
  auto& file = files[open_];
  file.insert(file.end(), bytes.begin(), bytes.end());
  return true;
}

bool MemoryTree::close_file(std::string& error) {
  if (!is_open_) {
    error = std::strerror(EBADF);
    return false;
  }
  is_open_ = false;
  if (injected(Step::close_file, open_, error)) return false;
  if (failed_) {
    error = std::strerror(EIO);
    return false;
  }
  steps.push_back("close " + open_);
  return true;
}

std::string MemoryTree::text_of(const std::string& file) const {
  const auto found = files.find(file);
  if (found == files.end()) return {};
  return std::string(found->second.begin(), found->second.end());
}

}  // namespace grim::testing
