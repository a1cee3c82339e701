/*
 * Splits relative paths into checked names and writes a whole file through the tree's own create,
 * write and close steps. The names are views into the caller's text, which must outlive them.
 */
#include "common/output_tree.h"

namespace grim {

bool check_relative_path(std::string_view relative, std::vector<std::string_view>& components,
                         std::string& error) {
  components.clear();
  // One trailing slash is dropped: "a/b/" gives a and b, but "a//" still ends in an empty name and
  // is refused.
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

bool OutputTree::write_file(std::string_view relative, std::span<const std::uint8_t> bytes,
                            std::string& error) {
  if (!create_file(relative, error)) return false;
  if (!write(bytes, error)) {
    // The caller gets the write's error, not one from this close.
    std::string ignored;
    close_file(ignored);
    return false;
  }
  return close_file(error);
}

}  // namespace grim
