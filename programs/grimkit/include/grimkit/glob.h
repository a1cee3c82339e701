#pragma once

// Shell-style patterns over "/"-separated paths, and the include/exclude
// selection of extract built on them.
//
//   ?       any one character but "/"
//   *       any run of characters without "/" (also none)
//   **      any run of characters, "/" included; "**/" also matches no folder
//           at all, so "a/**/b" matches "a/b" and "**/x" matches "x"
//   [...]   one character of the set: single characters and ranges ("a-z");
//           "!" or "^" first negates it; "]" first is a member, and so is a
//           "-" first or last ("[a-]" holds "a" and "-"); "/" never matches.
//           glob_match takes a "[" without its "]" as an ordinary character;
//           the command line refuses such a pattern (glob_is_well_formed).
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

// False when `pattern` opens a set with "[" and never closes it.
bool glob_is_well_formed(std::string_view pattern);

// Whether one selection pattern takes the entry at `path` (without a
// trailing "/"; `folder` when the entry is a folder). As rsync and
// .gitignore read patterns:
//   - a pattern without a "/" matches the name (the last component) of the
//     entry or of a folder it lies in, at any depth: "*.dat" takes
//     "maps/deeper/empty.dat", "maps" takes "maps/a/b.bin" and "x/maps/c";
//   - a pattern with a "/" before its end matches the whole path from the
//     root, or the path of a folder the entry lies in: "maps/*.map" takes
//     "maps/level1.map" and not "x/maps/level1.map"; a leading "/" only
//     anchors ("/a.txt" is the root's a.txt alone);
//   - a trailing "/" matches folders only and is not counted as a "/":
//     "snd/" takes the folders named snd and all they hold, as list prints
//     a folder's path.
bool pattern_selects(std::string_view pattern, std::string_view path, bool folder, GlobCase case_rule);

// Which entries extract writes: as tar takes a folder with everything below
// it, a pattern that takes a folder takes what lies in it. With no includes
// every entry is included; an exclude removes an entry whatever included it.
struct Selection {
  std::vector<std::string> includes;
  std::vector<std::string> excludes;
  GlobCase case_rule = kSystemGlobCase;

  // No pattern at all: everything is written, empty folders included.
  bool everything() const { return includes.empty() && excludes.empty(); }
  // `path` is an entry's path without a trailing "/" (a folder's too). When
  // `matched` is given, matched[k] is set for every include k that takes the
  // entry, whether or not an exclude then removes it.
  bool selects(std::string_view path, bool folder = false, std::vector<bool>* matched = nullptr) const;
};

}  // namespace grimkit
