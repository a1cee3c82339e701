// Names as the Windows programs hand them to the system: UTF-8 stays that
// text, any other name is read in the ANSI code page, never replaced.
#include <gtest/gtest.h>

#include <string>

#include "platform.h"

namespace {

using grim::platform::wide_name_for;
using grim::platform::wide_path_for;

struct NameCase {
  const char* what;
  std::string bytes;
  std::u16string wide;
};

const NameCase kNames[] = {
    {"plain ASCII", "BOOM.vag", u"BOOM.vag"},
    {"empty", "", u""},
    {"Windows-1252 e acute, as the game's files hold it", "MiXeD\xE9 case", u"MiXeD\u00E9 case"},
    {"the same in UTF-8", "MiXeD\xC3\xA9 case", u"MiXeD\u00E9 case"},
    {"Windows-1252 euro sign and quotes", "\x80 \x93x\x94", u"\u20AC \u201Cx\u201D"},
    {"a byte that Windows-1252 leaves undefined", "a\x81" "b", u"a\u0081b"},
    {"UTF-8 beyond the basic plane", "\xF0\x9F\x8E\xB5.mp2", u"\U0001F3B5.mp2"},
    {"valid UTF-8 followed by a Windows-1252 byte: all of it 1252", "\xC3\xA9\xE9", u"\u00C3\u00A9\u00E9"},
    {"overlong UTF-8", "\xC0\xAF", u"\u00C0\u00AF"},
    {"UTF-8 of a surrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\u00F4\u0090\u20AC\u20AC"},
    {"a sequence cut short", "x\xE2\x82", u"x\u00E2\u201A"},
};

TEST(WideNames, UTF8StaysTextAndAnythingElseIsReadInTheAnsiCodePage) {
  for (const auto& c : kNames) {
    EXPECT_EQ(wide_name_for(c.bytes, 1252), c.wide) << c.what;
    EXPECT_EQ(wide_name_for(c.bytes, 1252).find(u'\uFFFD'), std::u16string::npos) << c.what;
  }
}

TEST(WideNames, EachNameOfAPathIsTakenOnItsOwn) {
  // The folders a user typed are UTF-8; the names below them from a game
  // file may be Windows-1252 (this holds on systems whose ANSI code page is
  // Windows-1252, which the POSIX form always takes).
  if (grim::platform::system_ansi_code_page() != 1252) GTEST_SKIP() << "the system's ANSI code page is not 1252";
  EXPECT_EQ(wide_path_for("C:\\Users\\J\xC3\xB6rg/VEZODUZA_extracted/MiXeD\xE9 case/caf\xC3\xA9.txt"),
            u"C:\\Users\\J\u00F6rg/VEZODUZA_extracted/MiXeD\u00E9 case/caf\u00E9.txt");
  EXPECT_EQ(wide_path_for("out//\xE9/"), u"out//\u00E9/");
  EXPECT_EQ(wide_path_for(""), u"");
}

}  // namespace
