// check_archive: the first 8 bytes, read as one item, must be the magic and a
// zero word; the file is left at its start whatever the answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "unbaler/unbaler.h"

namespace {

struct StartCase {
  const char* label;
  std::string bytes;
  bool archive;
};

TEST(CheckArchive, MagicAndZeroWordLeavingTheFileAtItsStart) {
  using namespace std::string_literals;
  const std::vector<StartCase> cases = {
      {"exactly the 8 bytes", "FKNL\0\0\0\0"s, true},
      {"the 8 bytes and more", "FKNL\0\0\0\0\x14\0\0\0 rest of an archive"s, true},
      {"empty file", ""s, false},
      {"7 bytes", "FKNL\0\0\0"s, false},
      {"magic bytes in the other order", "LNKF\0\0\0\0"s, false},
      {"lowest byte of the zero word set", "FKNL\x01\0\0\0"s, false},
      {"highest byte of the zero word set", "FKNL\0\0\0\x80"s, false},
      {"something else", "PK\3\4 not an archive"s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(c.bytes.data(), 1, c.bytes.size(), file), c.bytes.size());
    std::rewind(file);
    EXPECT_EQ(unbaler::check_archive(file), c.archive);
    EXPECT_EQ(std::ftell(file), 0L);
    // Still readable from the first byte: a short read must not leave the end-of-file mark behind.
    const int first = std::fgetc(file);
    EXPECT_EQ(first, c.bytes.empty() ? EOF : static_cast<unsigned char>(c.bytes[0]));
    std::fclose(file);
  }
}

}  // namespace
