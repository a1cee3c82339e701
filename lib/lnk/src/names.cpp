/*
 * Decides whether a name can serve as a single path component on Windows.
 */
#include "lnk/names.h"

#include "bytes/windows_names.h"

namespace lnk {

bool is_plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    // Where char is signed, bytes from 128 up would otherwise compare as below 32.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32) return false;
    switch (c) {
      case '/':
      case '\\':
      case ':':
      case '<':
      case '>':
      case '"':
      case '|':
      case '?':
      case '*':
        return false;
      default:
        break;
    }
  }
  // Windows drops these endings, so "a." would land on "a".
  if (name.back() == '.' || name.back() == ' ') return false;
  return !grim::is_windows_device_name(name);
}

}  // namespace lnk
