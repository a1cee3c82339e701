// is_plain_name decides what the extractor may create; the table holds the
// names that lead elsewhere on Windows or on POSIX systems.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes/text.h"
#include "lnk/names.h"

namespace {

struct NameCase {
  std::string name;
  bool plain;
};

TEST(PlainName, Table) {
  using namespace std::string_literals;
  const std::vector<NameCase> cases = {
      {"readme.txt", true},
      {"LEVEL01.SSH", true},
      {".hidden", true},
      {"..double", true},
      {"a..b", true},
      {"name with spaces.txt", true},
      {"caf\xC3\xA9.txt", true},  // 8-bit names pass unchanged
      {"console.txt", true},
      {"com10", true},
      {"lpt", true},
      {"", false},
      {".", false},
      {"..", false},
      {"/", false},
      {"/etc/passwd", false},
      {"a/b", false},
      {"../x", false},
      {"\\", false},
      {"..\\x", false},
      {"safe\\..\\..\\outside", false},
      {"\\\\server\\share", false},
      {"C:", false},
      {"C:x", false},
      {"c:\\windows", false},
      {"file.txt:stream", false},
      {"file.txt::$DATA", false},
      {"a<b", false},
      {"a>b", false},
      {"a\"b", false},
      {"a|b", false},
      {"what?", false},
      {"*.txt", false},
      {"tab\there", false},
      {"line\nbreak", false},
      {"\x1b[31m", false},
      {"trailing.", false},
      {"trailing ", false},
      {"...", false},
      {". .", false},
      {"CON", false},
      {"con", false},
      {"nul.txt", false},
      {"Aux.tar.gz", false},
      {"PRN", false},
      {"COM1", false},
      {"com9.log", false},
      {"LPT3", false},
      {"nul .txt", false},
      // The rest of the names Windows keeps for devices.
      {"COM0", false},
      {"lpt0.txt", false},
      {"CONIN$", false},
      {"conout$.log", false},
      {"COM\xB9", false},          // superscript one, as Windows-1252 stores it
      {"lpt\xC2\xB2.dat", false},  // superscript two in UTF-8
      {"COM\xC2\xB3", false},      // superscript three in UTF-8
      {"CONIN", true},
      {"COM\xB2x", true},
  };
  for (const auto& c : cases) EXPECT_EQ(lnk::is_plain_name(c.name), c.plain) << '"' << c.name << '"';
}

// Messages show names through grim::printable.
TEST(PlainName, PrintableEscapesControlBytes) {
  EXPECT_EQ(grim::printable("a\tb\x1b[1m\x7f"), "a\\x09b\\x1B[1m\\x7F");
  EXPECT_EQ(grim::printable("plain/name"), "plain/name");
}

}  // namespace
