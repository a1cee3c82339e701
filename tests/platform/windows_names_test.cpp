/*
 * Checks is_windows_device_name against one table of names, each paired with the expected answer.
 * The fixed rows pair devices with near misses, and a loop adds the numbered ports to the same
 * table. A single pass at the end judges every row and prints the name that failed.
 */
#include "bytes/windows_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
  std::string name;
  bool device;
};

// Windows-1252 stores the superscript digits as one byte, UTF-8 as two.
const std::string kSup1 = "\xB9", kSup2 = "\xB2", kSup3 = "\xB3";
const std::string kUtf8Sup1 = "\xC2\xB9", kUtf8Sup2 = "\xC2\xB2", kUtf8Sup3 = "\xC2\xB3";

TEST(WindowsNames, TheDeviceTable) {
  // Only the part after the last slash or backslash decides: dir/CON is a device and CON/file is
  // not.
  std::vector<NameCase> cases = {
      // The plain devices, in any case.
      {"CON", true}, {"PRN", true}, {"AUX", true}, {"NUL", true}, {"CONIN$", true}, {"CONOUT$", true},
      {"con", true}, {"Nul", true}, {"conin$", true}, {"CoNoUt$", true},
      // With an extension, a stream name, trailing spaces, a folder before them.
      {"nul.txt", true}, {"CON.tar.gz", true}, {"AUX:stream", true}, {"COM1 .wav", true}, {"PRN  ", true},
      {"dir/CON", true}, {"dir\\sub\\lpt3.log", true}, {"C:\\x\\NUL", true}, {"a.b/aux.c", true},
      // Superscript ports.
      {"COM" + kSup1, true}, {"com" + kSup2, true}, {"LPT" + kSup3 + ".txt", true},
      {"COM" + kUtf8Sup1, true}, {"lpt" + kUtf8Sup2, true}, {"LPT" + kUtf8Sup3 + " .x", true},
      // Not devices.
      {"", false}, {"CONSOLE", false}, {"COM10", false}, {"LPT", false}, {"COM", false}, {"NULL.txt", false},
      {"xCON", false}, {"CON_", false}, {" CON", false}, {"CONIN", false}, {"COMA", false}, {"LPT-1", false},
      {"CON/file", false}, {"dir\\", false}, {"COM\xC2\xB4", false}, {"COM\xC2", false}, {"COM\xB4", false},
      {"NUL\xC2\xB9", false}, {"readme.txt", false},
  };
  // Zero counts as a port digit here, and a second digit ends the match: for 1 the rows are COM1
  // true, lpt1.dat true and COM10 false.
  for (int digit = 0; digit <= 9; ++digit) {
    const std::string d(1, static_cast<char>('0' + digit));
    cases.push_back({"COM" + d, true});
    cases.push_back({"lpt" + d + ".dat", true});
    cases.push_back({"COM" + d + "0", false});
  }
  for (const auto& c : cases) EXPECT_EQ(grim::is_windows_device_name(c.name), c.device) << '"' << c.name << '"';
}

}  // namespace
