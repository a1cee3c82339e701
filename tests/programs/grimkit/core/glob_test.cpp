// Patterns over archive paths and the include/exclude selection built on them.
#include <gtest/gtest.h>

#include <string>

#include "grimkit/glob.h"

namespace {

using grimkit::GlobCase;
using grimkit::glob_match;
using grimkit::Selection;

struct GlobCaseRow {
  const char* pattern;
  const char* path;
  bool exact;  // the outcome with exact case
  bool blind;  // the outcome case-blind
};

TEST(Glob, TableOfPatterns) {
  const GlobCaseRow rows[] = {
      // plain characters and case
      {"maps/a.bin", "maps/a.bin", true, true},
      {"maps/a.bin", "MAPS/A.BIN", false, true},
      {"maps/a.bin", "maps/a.bi", false, false},
      {"", "", true, true},
      {"", "a", false, false},
      // ? and * stay inside one component
      {"?.ssh", "a.ssh", true, true},
      {"?.ssh", "ab.ssh", false, false},
      {"?", "/", false, false},
      {"*.ssh", "wall.ssh", true, true},
      {"*.ssh", "tex/wall.ssh", false, false},
      {"*", "", true, true},
      {"tex/*", "tex/", true, true},
      {"tex/*", "tex/a/b", false, false},
      {"*a*b*c", "xaybzc", true, true},
      {"*a*b*c", "xaybz/c", false, false},
      // ** crosses components; "**/" may match no folder at all
      {"**", "a/b/c", true, true},
      {"**/*.ssh", "wall.ssh", true, true},
      {"**/*.ssh", "a/b/wall.ssh", true, true},
      {"**/*.ssh", "a/b/wall.sshx", false, false},
      {"a/**/b", "a/b", true, true},
      {"a/**/b", "a/x/y/b", true, true},
      {"a/**/b", "ab", false, false},
      {"a/**", "a/x/y", true, true},
      {"a**z", "a/b/z", true, true},
      {"snd/**/V*", "snd/x/VOICE", true, true},
      {"snd/**/V*", "snd/x/voice", false, true},
      // sets: members, ranges, negation, "]" first, "/" never a member
      {"[abc].bin", "b.bin", true, true},
      {"[abc].bin", "d.bin", false, false},
      {"[a-c]x", "bx", true, true},
      {"[a-c]x", "Bx", false, true},
      {"[A-C]x", "bx", false, true},
      {"[!a-c]x", "dx", true, true},
      {"[^a-c]x", "ax", false, false},
      {"[!a]", "/", false, false},
      {"[]a]", "]", true, true},
      {"[!]]", "]", false, false},
      {"[a-]", "a", true, true},
      {"[a-]", "-", true, true},
      {"[a-]", "b", false, false},
      {"[-a]", "-", true, true},
      {"[!a]", "b", true, true},
      {"[!a]", "a", false, false},
      {"[]a]", "a", true, true},
      {"[]a]", "b", false, false},
      {"[!]a]", "b", true, true},
      {"[!]a]", "a", false, false},
      // case-blind folds every letter, the last ones too
      {"Z", "z", false, true},
      {"z", "Z", false, true},
      {"A", "a", false, true},
      {"[x-z]", "Z", false, true},
      {"[X-Z]", "z", false, true},
      {"[Z]", "z", false, true},
      {"[z]", "Z", false, true},
      {"[0-9][0-9]-*.png", "07-wall.png", true, true},
      {"[0-9][0-9]-*.png", "7-wall.png", false, false},
      // an unclosed "[" is a plain character; "\" takes the next one as it is
      {"[ab", "[ab", true, true},
      {"\\*", "*", true, true},
      {"\\*", "a", false, false},
      {"\\[a]", "[a]", true, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(glob_match(row.pattern, row.path, GlobCase::exact), row.exact)
        << "exact: \"" << row.pattern << "\" on \"" << row.path << "\"";
    EXPECT_EQ(glob_match(row.pattern, row.path, GlobCase::blind), row.blind)
        << "blind: \"" << row.pattern << "\" on \"" << row.path << "\"";
  }
}

// A pattern full of stars against a long path that almost matches: a
// backtracking matcher takes exponential time here; ours answers at once.
TEST(Glob, ManyStarsOnALongPathStayFast) {
  const std::string path(4000, 'a');
  EXPECT_FALSE(glob_match("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", path, GlobCase::exact));
  EXPECT_FALSE(glob_match("**a**a**a**a**a**a**a**a**a**a**b", path + "/" + path, GlobCase::exact));
  EXPECT_TRUE(glob_match("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a", path, GlobCase::exact));
}

TEST(Glob, AnUnclosedSetIsNotWellFormed) {
  const struct {
    const char* pattern;
    bool well_formed;
  } rows[] = {
      {"", true},        {"*.bin", true},  {"[ab]", true},   {"[]]", true},      {"[!]]", true},
      {"\\[ab", true}, {"[\\]]", true}, {"a[b]c[d]", true}, {"[ab", false},      {"a[", false},
      {"[]", false},     {"[!]", false},   {"[a]b[", false}, {"[\\]", false},
  };
  for (const auto& row : rows) EXPECT_EQ(grimkit::glob_is_well_formed(row.pattern), row.well_formed) << row.pattern;
}

// What one pattern takes: a name at any depth without a "/", the whole path
// with one, folders only with a trailing one; a folder taken takes all below.
TEST(Selection, APatternWithoutASlashMatchesNamesAtAnyDepth) {
  const struct {
    const char* pattern;
    const char* path;
    bool folder;
    bool selected;
  } rows[] = {
      {"*.dat", "maps/deeper/empty.dat", false, true},
      {"*.dat", "empty.dat", false, true},
      {"*.dat", "maps/deeper", true, false},
      {"empty.*", "maps/deeper/empty.dat", false, true},
      {"deeper", "maps/deeper/empty.dat", false, true},  // a folder on the way
      {"deeper", "maps/deeper", true, true},
      {"deep", "maps/deeper/empty.dat", false, false},
      {"maps", "x/maps/c", false, true},
      {"?", "a/b/c", false, true},
      {"??", "a/b/c", false, false},
      // with a "/": the whole path from the root
      {"maps/*.map", "maps/level1.map", false, true},
      {"maps/*.map", "x/maps/level1.map", false, false},
      {"maps/deeper", "maps/deeper/empty.dat", false, true},
      {"deeper/empty.dat", "maps/deeper/empty.dat", false, false},
      {"**/empty.dat", "maps/deeper/empty.dat", false, true},
      // a leading "/" anchors at the root
      {"/a.txt", "a.txt", false, true},
      {"/a.txt", "sub/a.txt", false, false},
      {"/maps", "maps/level1.map", false, true},
      {"/maps", "x/maps/level1.map", false, false},
      {"/*", "anything/below", false, true},
      // a trailing "/": folders only, and not counted as a "/"
      {"snd/", "snd", true, true},
      {"snd/", "snd/V.SDT", false, true},
      {"snd/", "snd", false, false},
      {"snd/", "x/snd/V.SDT", false, true},
      {"maps/deeper/", "maps/deeper", true, true},
      {"maps/deeper/", "maps/deeper/empty.dat", false, true},
      {"maps/deeper/", "x/maps/deeper/empty.dat", false, false},
      {"empty.dat/", "maps/deeper/empty.dat", false, false},
      {"/snd/", "snd/V.SDT", false, true},
      {"/snd/", "x/snd/V.SDT", false, false},
      // nothing takes nothing
      {"", "a", false, false},
      {"/", "a", true, false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(grimkit::pattern_selects(row.pattern, row.path, row.folder, GlobCase::exact), row.selected)
        << "\"" << row.pattern << "\" on \"" << row.path << "\"" << (row.folder ? " (folder)" : "");
  EXPECT_TRUE(grimkit::pattern_selects("SND/", "snd/V.SDT", false, GlobCase::blind));
  EXPECT_TRUE(grimkit::pattern_selects("*.DAT", "maps/Z/empty.dat", false, GlobCase::blind));
  EXPECT_FALSE(grimkit::pattern_selects("*.DAT", "maps/Z/empty.dat", false, GlobCase::exact));
}

// Which includes took an entry: every one that matched, excluded or not.
TEST(Selection, MarksEveryIncludeThatTookAnEntry) {
  const Selection selection{{"*.map", "maps", "nothing*", "snd/"}, {"level1.*"}, GlobCase::exact};
  std::vector<bool> matched;
  EXPECT_FALSE(selection.selects("maps/level1.map", false, &matched));  // excluded
  EXPECT_EQ(matched, (std::vector<bool>{true, true, false, false}));
  EXPECT_TRUE(selection.selects("x/snd", true, &matched));
  EXPECT_EQ(matched, (std::vector<bool>{true, true, false, true}));
  EXPECT_FALSE(selection.selects("readme.txt", false, &matched));
  EXPECT_EQ(matched, (std::vector<bool>{true, true, false, true}));
}

TEST(Selection, IncludesExcludesAndFolders) {
  struct Row {
    Selection selection;
    const char* path;
    bool selected;
  };
  const Selection everything{};
  const Selection textures{{"**/*.ssh"}, {}, GlobCase::exact};
  const Selection maps_but_bin{{"maps"}, {"*.bin", "**/*.bin"}, GlobCase::exact};
  const Selection not_snd{{}, {"snd"}, GlobCase::exact};
  const Selection two_includes{{"a/*", "b/?"}, {"a/x"}, GlobCase::exact};
  const Selection blind{{"MAPS/*.BIN"}, {}, GlobCase::blind};
  const Row rows[] = {
      {everything, "anything/at/all", true},
      {textures, "tex/wall.ssh", true},
      {textures, "tex/wall.png", false},
      {textures, "tex", false},
      // an include naming a folder takes everything below it
      {maps_but_bin, "maps", true},
      {maps_but_bin, "maps/sub/level.map", true},
      {maps_but_bin, "maps/sub/level.bin", false},
      {maps_but_bin, "mapsx/level.map", false},
      // an exclude naming a folder removes everything below it
      {not_snd, "snd/V.SDT", false},
      {not_snd, "snd", false},
      {not_snd, "sndx/V.SDT", true},
      {two_includes, "a/y", true},
      {two_includes, "b/z", true},
      {two_includes, "a/x", false},
      {two_includes, "b/zz", false},
      {blind, "maps/a.bin", true},
  };
  for (const auto& row : rows) EXPECT_EQ(row.selection.selects(row.path), row.selected) << row.path;
  EXPECT_TRUE(everything.everything());
  EXPECT_FALSE(not_snd.everything());
}

}  // namespace
