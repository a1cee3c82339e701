#include "platform/same_file_names.h"

#include "platform.h"

namespace grim {
namespace {

// Upper case of one UTF-16 unit, as a case-blind folder compares it, for the
// letters of Latin-1, Latin Extended-A, Greek and Cyrillic.
char16_t upper_case(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c < 0x80) return c;
  if (c == 0xB5) return 0x39C;  // micro sign: Greek capital mu
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  // Latin Extended-A: pairs, capital first, shifted by one at 0x139-0x148
  // and 0x179-0x17E; 0x138 (kra) and 0x149 have no capital, and the dotted
  // capital I and dotless small i (0x130, 0x131) pair with no letter here.
  if (c == 0x130 || c == 0x131) return c;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return static_cast<char16_t>(c & ~1u);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1u) != 0 ? c : static_cast<char16_t>(c - 1);
  // Greek: the final sigma is a sigma; the accented vowels have their own capitals.
  if (c == 0x3C2) return 0x3A3;
  if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB)) return static_cast<char16_t>(c - 0x20);
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return static_cast<char16_t>(c - 0x25);
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return static_cast<char16_t>(c - 0x3F);
  // Cyrillic.
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

std::u16string windows_key_of_name(std::string_view name, unsigned code_page) {
  std::u16string wide = platform::wide_name_for(name, code_page);
  // Win32 drops the dots and spaces at the end of a name ("a." opens "a").
  while (!wide.empty() && (wide.back() == u'.' || wide.back() == u' ')) wide.pop_back();
  for (char16_t& c : wide) c = upper_case(c);
  return wide;
}

}  // namespace

std::u16string same_file_key(std::string_view path, NameRule rule, unsigned code_page) {
  std::u16string key;
  if (rule == NameRule::exact) {
    for (const char c : path) key += static_cast<char16_t>(static_cast<unsigned char>(c));
    return key;
  }
  for (;;) {
    const std::size_t slash = path.find('/');
    key += windows_key_of_name(path.substr(0, slash), code_page);
    if (slash == std::string_view::npos) return key;
    key += u'/';
    path.remove_prefix(slash + 1);
  }
}

SameFileNames::SameFileNames(NameRule rule, unsigned code_page)
    : rule_(rule), code_page_(code_page != 0 ? code_page : platform::system_ansi_code_page()) {}

const std::string* SameFileNames::other_spelling(std::string_view path) const {
  // Under the exact rule only the same bytes are the same file.
  if (rule_ == NameRule::exact) return nullptr;
  const auto found = first_.find(same_file_key(path, rule_, code_page_));
  if (found == first_.end() || found->second == path) return nullptr;
  return &found->second;
}

void SameFileNames::add(std::string_view path) {
  if (rule_ == NameRule::exact) return;
  first_.emplace(same_file_key(path, rule_, code_page_), std::string(path));
}

}  // namespace grim
