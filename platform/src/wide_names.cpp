/*
 * Turns byte names into UTF-16, taking a name as UTF-8 when it is well formed and otherwise
 * through an ANSI code page. A path is split at its separators and each name is decided alone, so
 * one name in the code page does not change how its neighbours are read.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "platform.h"

namespace grim::platform {

namespace {

// Decodes `bytes` as UTF-8 into UTF-16; false for anything that is not
// well-formed UTF-8: a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate, or a value above U+10FFFF.
bool decode_utf8(std::string_view bytes, std::u16string& text) {
  text.clear();
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t length = 0;
    char32_t value = 0;
    // The least value a sequence of this length may carry; E0 80 80 gives 0, below 0x800, and is
    // refused as overlong.
    char32_t smallest = 0;
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      value = lead & 0x1Fu;
      smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0Fu;
      smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07u;
      smallest = 0x10000;
    } else {
      // C0 and C1 could only start overlong forms, and F5 upward would pass U+10FFFF.
      return false;
    }
    if (bytes.size() - at < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[at + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      value = (value << 6) | (next & 0x3Fu);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    if (value < 0x10000) {
      text += static_cast<char16_t>(value);
    } else {
      // The 20 bits left are split ten and ten: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
      value -= 0x10000;
      text += static_cast<char16_t>(0xD800 + (value >> 10));
      text += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    }
    at += length;
  }
  return true;
}

}  // namespace

std::u16string wide_name_for(std::string_view bytes, unsigned code_page) {
  std::u16string text;
  if (decode_utf8(bytes, text)) return text;
  // Units decoded before the bad byte are dropped; the whole name is read again.
  return decode_ansi(bytes, code_page);
}

std::u16string wide_name_for(std::string_view bytes) {
  static const unsigned code_page = system_ansi_code_page();
  return wide_name_for(bytes, code_page);
}

std::u16string wide_path_for(std::string_view path) {
  std::u16string wide;
  wide.reserve(path.size());
  while (!path.empty()) {
    const std::size_t separator = path.find_first_of("/\\");
    const std::string_view name = path.substr(0, separator);
    wide += wide_name_for(name);
    if (separator == std::string_view::npos) break;
    // Separators are copied as they stand, so a doubled one survives: the empty name between adds
    // nothing.
    wide += static_cast<char16_t>(path[separator]);
    path.remove_prefix(separator + 1);
  }
  return wide;
}

}  // namespace grim::platform
