/*
 * Checks a console double that keeps its output in strings, a printf-style formatter that returns
 * a string, and the escaping of control bytes in names. The expectations compare whole strings, so
 * a lost, added or moved byte fails them.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CapturedConsole, KeepsEachStreamAndBothInTheOrderWritten) {
  grim::CapturedConsole console;
  console.out("banner\n");
  // The line stays open, so in both_text the error's own leading newline ends it, while out_text
  // runs straight on into the next "Extracting".
  console.out("Extracting a...");
  console.err("\n\tCouldn't read a\n");
  console.outf("Extracting %s...%s\n", "b", "done");
  console.errf("%u warnings\n", 2u);
  EXPECT_EQ(console.out_text, "banner\nExtracting a...Extracting b...done\n");
  EXPECT_EQ(console.err_text, "\n\tCouldn't read a\n2 warnings\n");
  EXPECT_EQ(console.both_text, "banner\nExtracting a...\n\tCouldn't read a\nExtracting b...done\n2 warnings\n");
}

TEST(FormatText, GivesTextsOfAnyLength) {
  EXPECT_EQ(grim::format_text("%s", ""), "");
  // Only 16 of the 19 characters pass %.16s, and 4000000000 lies above the signed 32-bit range, so
  // a signed conversion would show a negative number.
  EXPECT_EQ(grim::format_text("0x%08X %u %.16s|", 0xBEEFu, 4000000000u, "0123456789abcdefXYZ"),
            "0x0000BEEF 4000000000 0123456789abcdef|");
  EXPECT_EQ(grim::format_text("%zu %llu", std::size_t{12345}, 18446744073709551615ull), "12345 18446744073709551615");
  const std::string long_name(5000, 'n');
  const std::string text = grim::format_text("Couldn't open %s: %s\n", long_name.c_str(), "No such file or directory");
  EXPECT_EQ(text, "Couldn't open " + long_name + ": No such file or directory\n");
  // A zero byte in the middle ends a %s argument, as printf does.
  EXPECT_EQ(grim::format_text("[%s]", std::string("ab\0cd", 5).c_str()), "[ab]");
}

// Bytes below 0x20 and the byte 0x7F turn into \x with two upper-case digits. A backslash passes
// unchanged, so the shown text cannot be turned back into the name for certain.
TEST(Printable, ShowsControlBytesAsHexAndEverythingElseAsItIs) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"plain.txt", "plain.txt"},
      {"", ""},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
      {"tab\there\nline\r", "tab\\x09here\\x0Aline\\x0D"},
      {"\x1f\x20\x7e\x7f", "\\x1F ~\\x7F"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // UTF-8 stays text
      {"\x80\xFF", "\x80\xFF"},
      {"back\\slash", "back\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(grim::printable(c.name), c.shown);
}

}  // namespace
