// check_archive: the first 8 bytes, read as one block, must be the magic and
// a zero word; the source can still be read from its first byte whatever the
// answer. Each case runs on a file on disk and on the same bytes in memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/input_file.h"
#include "test_support.h"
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
  grim::test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    grim::test::write_file(dir / "a.LNK", c.bytes);
    grim::InputFile file;
    ASSERT_TRUE(file.open((dir / "a.LNK").string().c_str())) << file.error_text();
    const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    grim::MemorySource memory(bytes);
    for (grim::ByteSource* source : {static_cast<grim::ByteSource*>(&file), static_cast<grim::ByteSource*>(&memory)}) {
      EXPECT_EQ(unbaler::check_archive(*source), c.archive);
      // Still readable from the first byte: a short read must leave nothing behind.
      std::uint8_t first = 0;
      EXPECT_EQ(source->read_at(0, std::span(&first, 1)), c.bytes.empty() ? 0u : 1u);
      if (!c.bytes.empty()) {
        EXPECT_EQ(first, static_cast<unsigned char>(c.bytes[0]));
      }
    }
  }
}

}  // namespace
