/*
 * Splits and checks relative output paths, gathers the identities of a run's inputs, and holds the
 * behaviour output trees share. Both whole-file writes run create_file, write and close_file in
 * that order; write_whole_file discards the file when a later step fails, while write_file only
 * closes it. The defaults for twins and discarding refuse.
 */
#include "platform/output_tree.h"

#include <cerrno>
#include <cstring>

#include "bytes/text.h"

namespace grim {

std::string folder_failure_message(std::string_view path, std::string_view error_text) {
  // Control bytes in the name are shown, not sent to the terminal.
  return "Couldn't create directory " + printable(path) + ": " + std::string(error_text) + "\n";
}

// One trailing slash is dropped, so "a/b/" gives a and b, while "/a" and "a//b" are refused for an
// empty component. An empty path succeeds with no components. The components are views into the
// caller's text, which must outlive them.
bool check_relative_path(std::string_view relative, std::vector<std::string_view>& components,
                         std::string& error) {
  components.clear();
  if (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
  if (relative.empty()) return true;
  for (;;) {
    const std::size_t slash = relative.find('/');
    const std::string_view component = relative.substr(0, slash);
    bool plain = !component.empty() && component != "." && component != "..";
#if defined(_WIN32)
    plain = plain && component.find_first_of("\\:") == std::string_view::npos;
#endif
    if (!plain) {
      error = kBadRelativePathText;
      components.clear();
      return false;
    }
    components.push_back(component);
    if (slash == std::string_view::npos) return true;
    relative.remove_prefix(slash + 1);
  }
}

InputFiles identify_inputs(std::span<const std::string> names) {
  InputFiles inputs;
  for (const std::string& name : names) {
    FileIdentity identity;
    if (identity_of_file(name.c_str(), identity)) inputs.add(identity);
    // A link named as an input must keep its name until it is read.
    if (identity_of_name(name.c_str(), identity) && !inputs.contains(identity)) inputs.add(identity);
  }
  return inputs;
}

OutputTree* DiskTreeOpener::open(const std::string& root_path, bool make_parents, const InputFiles* inputs,
                                 std::string& error) {
  return tree_.open(root_path, make_parents, inputs, error) ? &tree_ : nullptr;
}

// Compares wording, so it knows only errors whose text matches strerror's at the time of the call.
bool is_no_space_text(std::string_view error_text) {
  if (error_text == std::strerror(ENOSPC)) return true;
#if defined(EDQUOT)
  if (error_text == std::strerror(EDQUOT)) return true;
#endif
  return false;
}

// Fails even when the close succeeds, since this default leaves the file in place.
bool OutputTree::discard_file(std::string& error) {
  std::string ignored;
  close_file(ignored);
  error = kCannotDiscardText;
  return false;
}

std::unique_ptr<OutputTree> OutputTree::twin(std::string&) { return nullptr; }

bool OutputTree::last_file_identity(FileIdentity&) const { return false; }

bool OutputTree::remove_written_file(std::string_view, const FileIdentity&, std::string& error) {
  error = kCannotDiscardText;
  return false;
}

// `created` stays true when a later step fails, which tells a file that could not be made from one
// that broke off.
bool OutputTree::write_whole_file(std::string_view relative, std::span<const std::uint8_t> bytes, bool& created,
                                  std::string& error) {
  created = create_file(relative, error);
  if (!created) return false;
  const bool written = write(bytes, error);
  // Comes before the close because discard_file() may still be needed after a failed close.
  if (written) keep_discard_facts();
  // A close can still fail for want of space (space taken at the close, a
  // network folder): the file is then no whole file either.
  std::string close_error;
  if (written && close_file(close_error)) return true;
  if (written) error = close_error;
  // The discard's own text is dropped, so `error` keeps the reason the write or close gave.
  std::string ignored;
  discard_file(ignored);
  return false;
}

bool OutputTree::write_file(std::string_view relative, std::span<const std::uint8_t> bytes,
                            std::string& error) {
  if (!create_file(relative, error)) return false;
  if (!write(bytes, error)) {
    std::string ignored;
    close_file(ignored);
    return false;
  }
  return close_file(error);
}

}  // namespace grim
