#pragma once

// Shell-style patterns over "/"-separated paths, and the include/exclude
// selection of extract built on them.
//
//   ?       any one character but "/"
//   *       any run of characters without "/" (also none)
//   **      any run of characters, "/" included; "**/" also matches no folder
//           at all, so "a/**/b" matches "a/b" and "**/x" matches "x"
//   [...]   one character of the set: single characters and ranges ("a-z");
//           "!" or "^" first negates it; "]" first is a member; "/" never
//           matches. A "[" without its "]" is an ordinary character.
//   \c      the character c itself
//
// Matching is linear in the path's length times the pattern's, whatever the
// pattern: names come from files we do not trust.

#include <string>
#include <string_view>
#include <vector>

namespace grimkit {

enum class GlobCase { exact, blind };  // blind: ASCII letters match either case

// Windows compares file names without regard to case; other systems exactly.
#if defined(_WIN32)
inline constexpr GlobCase kSystemGlobCase = GlobCase::blind;
#else
inline constexpr GlobCase kSystemGlobCase = GlobCase::exact;
#endif

// True when the whole of `path` matches `pattern`.
bool glob_match(std::string_view pattern, std::string_view path, GlobCase case_rule);

// Which entries extract writes. A pattern selects an entry when it matches the
// entry's path or one of the folders the path lies in ("maps" selects
// "maps/a/b.bin"), as tar takes a folder with everything below it.
// With no includes every entry is included; an exclude removes an entry
// whatever included it.
struct Selection {
  std::vector<std::string> includes;
  std::vector<std::string> excludes;
  GlobCase case_rule = kSystemGlobCase;

  // No pattern at all: everything is written, empty folders included.
  bool everything() const { return includes.empty() && excludes.empty(); }
  // `path` is an entry's path without a trailing "/" (a folder's too).
  bool selects(std::string_view path) const;
};

}  // namespace grimkit
