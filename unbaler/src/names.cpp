/*
 * Judges whether a stored name can stand as one file or folder name on Windows, and makes text fit
 * to print. The checks in is_plain_name run in turn and the first that fails settles the answer.
 * No state is kept between calls.
 */
#include "unbaler/names.h"

#include <array>
#include <cstdio>

namespace unbaler {
namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equals_upper(std::string_view text, std::string_view upper_word) {
  if (text.size() != upper_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (upper(text[i]) != upper_word[i]) return false;
  return true;
}

// Windows treats these as devices whatever follows after a dot.
bool is_device_name(std::string_view name) {
  // Without a dot, find gives npos and the whole name is the stem; "nul.tar.gz" gives "nul".
  std::string_view stem = name.substr(0, name.find('.'));
  // Windows also ignores trailing spaces before the extension ("nul .txt").
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (const auto word : kPlain)
    if (equals_upper(stem, word)) return true;
  // Only a digit from 1 to 9 counts, so "COM0" and "COM10" pass.
  if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9')
    return equals_upper(stem.substr(0, 3), "COM") || equals_upper(stem.substr(0, 3), "LPT");
  return false;
}

}  // namespace

bool is_plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    // Where char is signed, UTF-8 bytes from 0x80 up would compare as below 32 without this cast.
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
  // Windows drops trailing dots and spaces, so "a." would land on "a".
  if (name.back() == '.' || name.back() == ' ') return false;
  return !is_device_name(name);
}

std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      // Holds a backslash, "x", two digits and the closing null; byte 10 becomes \x0A.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace unbaler
