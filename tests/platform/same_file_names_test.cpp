// Which names a system takes for one file, under each rule, whatever system
// the tests run on.
#include <gtest/gtest.h>

#include <string>

#include "platform/same_file_names.h"

namespace {

using grim::NameRule;

TEST(SameFileNames, KeysUnderEachRule) {
  struct Case {
    const char* a;
    const char* b;
    bool one_file_on_windows;
  };
  const Case cases[] = {
      {"caf\xC3\xA9", "caf\xE9", true},            // UTF-8 and Windows-1252 for "café"
      {"caf\xC3\xA9", "CAF\xC3\x89", true},        // é and É
      {"Case.txt", "case.txt", true},
      {"maps/Level.map", "MAPS/level.MAP", true},  // every name of the path folds
      {"a.", "a", true},                           // Win32 drops the dots and spaces at a name's end
      {"a . ", "A", true},
      {"x/a./b", "x/a/b", true},
      {"\xFF", "\xC5\xB8", true},                  // ÿ in 1252 and Ÿ in UTF-8
      {"\x9A", "\xC5\xA0", true},                  // š in 1252 and Š in UTF-8
      {"\xCE\xB1\xCF\x82", "\xCE\x91\xCE\xA3", true},  // Greek alpha and final sigma
      {"\xD0\xB4\xD1\x91", "\xD0\x94\xD0\x81", true},  // Cyrillic de and io
      {"\xC4\xB1", "\xC4\xB0", false},             // dotless i and capital dotted I: two letters
      {"a/b", "ab", false},
      {"caf\xC3\xA9", "cafe", false},
      {"\xC3\x9F", "ss", false},                   // no fold turns one letter into two
      {".a", "a", false},                          // only the dots at the end go
      {"\xC3\xB7", "\xC3\x97", false},             // division and multiplication signs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(grim::same_file_key(c.a, NameRule::windows, 1252) == grim::same_file_key(c.b, NameRule::windows, 1252),
              c.one_file_on_windows);
    EXPECT_NE(grim::same_file_key(c.a, NameRule::exact, 1252), grim::same_file_key(c.b, NameRule::exact, 1252));
  }
}

// The first spelling of a file is kept; a later other spelling finds it, the
// same spelling again does not (that is an archive's own repeated entry).
TEST(SameFileNames, TheFirstSpellingIsKept) {
  grim::SameFileNames windows(NameRule::windows, 1252);
  windows.add("A/Case.txt");
  ASSERT_NE(windows.other_spelling("A/case.TXT"), nullptr);
  EXPECT_EQ(*windows.other_spelling("A/case.TXT"), "A/Case.txt");
  EXPECT_EQ(windows.other_spelling("A/Case.txt"), nullptr);
  EXPECT_EQ(windows.other_spelling("B/case.txt"), nullptr);
  windows.add("a/CASE.txt");
  EXPECT_EQ(*windows.other_spelling("a/CASE.txt"), "A/Case.txt");

  grim::SameFileNames exact(NameRule::exact, 1252);
  exact.add("A/Case.txt");
  EXPECT_EQ(exact.other_spelling("A/case.txt"), nullptr);
  EXPECT_EQ(exact.other_spelling("A/Case.txt"), nullptr);
}

}  // namespace
