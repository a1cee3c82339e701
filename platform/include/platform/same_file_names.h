#pragma once

// Names that a file system takes for one file. Windows compares names
// case-blind and takes each 8-bit name as wide text (valid UTF-8 as that
// text, anything else in the ANSI code page: wide_names.cpp), so that
// "caf\xC3\xA9" and "caf\xE9" both become "café", and "Case.txt" is
// "case.txt"; Win32 also drops the dots and spaces that end a name. POSIX
// systems take names as bytes: only the same bytes are the same file.
//
// A run that writes many files keeps their paths in a SameFileNames and asks,
// before each file, whether an earlier one that is spelt otherwise would be
// the same file; the same spelling again is no such clash (an archive's own
// repeated entry, which replaces the earlier file as it always has).

#include <map>
#include <string>
#include <string_view>

namespace grim {

enum class NameRule { exact, windows };

#if defined(_WIN32)
inline constexpr NameRule kSystemNameRule = NameRule::windows;
#else
inline constexpr NameRule kSystemNameRule = NameRule::exact;
#endif

// The key of the relative `path` (names joined by "/") under `rule`: two
// paths have one key exactly when the rule takes them for one file. Under
// the Windows rule each name is taken as wide text in `code_page` and folded
// to upper case; the fold knows the letters of the scripts of the ANSI code
// pages (Latin, Greek, Cyrillic) and leaves every other character as it is.
std::u16string same_file_key(std::string_view path, NameRule rule, unsigned code_page);

class SameFileNames {
 public:
  // `code_page` 0: the system's ANSI code page (always 1252 on POSIX systems).
  explicit SameFileNames(NameRule rule, unsigned code_page = 0);

  // The first path added whose key is that of `path` but whose bytes are
  // not; null when there is none.
  const std::string* other_spelling(std::string_view path) const;
  // Keeps `path` as the spelling of its key, unless one is kept already.
  void add(std::string_view path);
  // The key of `path` under this rule (same_file_key).
  std::u16string key(std::string_view path) const { return same_file_key(path, rule_, code_page_); }

 private:
  NameRule rule_;
  unsigned code_page_;
  std::map<std::u16string, std::string> first_;  // key -> the first spelling
};

}  // namespace grim
