#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#if !defined(_WIN32)
#include <signal.h>
#endif

#include "platform/output_tree.h"
#include "platform/replace_file.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using grim::test::Bytes;

const Bytes kNew = {'n', 'e', 'w'};

TEST(ReplaceFile, WritesTheWholeFileUnderTheNameAndLeavesNothingBeside) {
  grim::test::TempDir dir;
  std::string error;
  ASSERT_TRUE(grim::replace_file((dir / "out.bin").string(), kNew, nullptr, error)) << error;
  EXPECT_EQ(grim::test::read_file(dir / "out.bin"), kNew);
  grim::test::write_file(dir / "old.bin", "an older and longer file");
  ASSERT_TRUE(grim::replace_file((dir / "old.bin").string(), kNew, nullptr, error)) << error;
  EXPECT_EQ(grim::test::read_file(dir / "old.bin"), kNew);
  EXPECT_EQ(grim::test::list_tree(dir.path()), (std::vector<std::string>{"old.bin", "out.bin"}));
}

TEST(ReplaceFile, RefusesFoldersAndInputsAndReplacesLinksWithoutFollowingThem) {
  grim::test::TempDir dir;
  fs::create_directory(dir / "folder");
  grim::test::write_file(dir / "input.LNK", "the original");
  grim::InputFiles inputs;
  grim::FileIdentity identity;
  ASSERT_TRUE(grim::identity_of_file((dir / "input.LNK").string().c_str(), identity));
  inputs.add(identity);
  std::string error;
  EXPECT_FALSE(grim::replace_file((dir / "folder").string(), kNew, &inputs, error));
  EXPECT_EQ(error, "Is a directory");
  EXPECT_FALSE(grim::replace_file((dir / "input.LNK").string(), kNew, &inputs, error));
  EXPECT_EQ(error, grim::kInputRefusalText);
#if !defined(_WIN32)
  fs::create_symlink(dir / "input.LNK", dir / "to-input");
  EXPECT_FALSE(grim::replace_file((dir / "to-input").string(), kNew, &inputs, error));
  EXPECT_EQ(error, grim::kInputRefusalText);
  grim::test::write_file(dir / "victim", "untouched");
  fs::create_symlink(dir / "victim", dir / "link");
  ASSERT_TRUE(grim::replace_file((dir / "link").string(), kNew, &inputs, error)) << error;
  EXPECT_FALSE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(grim::test::read_file(dir / "link"), kNew);
  EXPECT_EQ(grim::test::read_file(dir / "victim"), Bytes({'u', 'n', 't', 'o', 'u', 'c', 'h', 'e', 'd'}));
#endif
  EXPECT_EQ(grim::test::read_file(dir / "input.LNK"), Bytes({'t', 'h', 'e', ' ', 'o', 'r', 'i', 'g', 'i', 'n', 'a', 'l'}));
  EXPECT_FALSE(grim::replace_file((dir / "missing" / "x").string(), kNew, &inputs, error));
}

#if !defined(_WIN32)
void custom_handler(int) {}

// The temporary's guard against SIGTERM and SIGINT lives only while the file
// is written: what the process had for them before (a handler of its own,
// or ignoring the signal) is theirs again after.
TEST(ReplaceFile, LeavesTheProcesssSignalActionsAsTheyWere) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction custom {};
  custom.sa_handler = custom_handler;
  struct sigaction term_before {};
  struct sigaction int_before {};
  ASSERT_EQ(::sigaction(SIGTERM, &custom, &term_before), 0);
  ASSERT_EQ(::sigaction(SIGINT, &ignore, &int_before), 0);
  grim::test::TempDir dir;
  std::string error;
  const bool replaced = grim::replace_file((dir / "out.bin").string(), kNew, nullptr, error);
  struct sigaction term_after {};
  struct sigaction int_after {};
  ::sigaction(SIGTERM, &term_before, &term_after);
  ::sigaction(SIGINT, &int_before, &int_after);
  ASSERT_TRUE(replaced) << error;
  EXPECT_EQ(term_after.sa_handler, &custom_handler);
  EXPECT_EQ(int_after.sa_handler, SIG_IGN);
}
#endif

// --- files made as they are written

// Pieces of every size the stream treats apart (small ones gathered, one
// larger than its buffer written straight), then records written over parts
// already written, one of them still in the buffer, one long since flushed.
bool fill_in_pieces(grim::FileStream& stream) {
  bool written = stream.write(Bytes(16, 0));
  for (unsigned i = 0; i < 3000 && written; ++i) written = stream.write(Bytes(700, static_cast<std::uint8_t>(i)));
  written = written && stream.write(Bytes(3u << 20, 0xAB)) && stream.write(Bytes{1, 2, 3});
  return written && stream.write_at(0, Bytes(16, 0xEE)) && stream.write_at(16 + 699, Bytes{9, 9}) &&
         stream.write_at(16 + 3000 * 700 + (3u << 20), Bytes{7});
}

Bytes pieces_expected() {
  Bytes bytes(16, 0xEE);
  for (unsigned i = 0; i < 3000; ++i) bytes.insert(bytes.end(), 700, static_cast<std::uint8_t>(i));
  bytes.insert(bytes.end(), 3u << 20, 0xAB);
  bytes.insert(bytes.end(), {7, 2, 3});
  bytes[16 + 699] = 9;
  bytes[16 + 700] = 9;
  return bytes;
}

TEST(ReplaceFileBy, WritesPiecesInOrderAndRecordsOverThemOnDiskAsInMemory) {
  grim::test::TempDir dir;
  grim::test::write_file(dir / "out.bin", "an older file");
  std::string error;
  ASSERT_TRUE(grim::replace_file_by((dir / "out.bin").string(), fill_in_pieces, nullptr, error)) << error;
  EXPECT_TRUE(grim::test::read_file(dir / "out.bin") == pieces_expected());
  EXPECT_EQ(grim::test::list_tree(dir.path()), std::vector<std::string>{"out.bin"});
  grim::MemoryFileStream memory;
  ASSERT_TRUE(fill_in_pieces(memory));
  EXPECT_TRUE(memory.bytes() == pieces_expected());
}

// A fill that gives up, one that writes past the end, and one during which
// the name came to be one of the inputs (a streamed archive reads its files
// as it writes): nothing under the name changes and nothing is left beside.
TEST(ReplaceFileBy, AFillThatFailsOrAnOutputReadMeanwhileLeavesTheNameAsItWas) {
  grim::test::TempDir dir;
  const std::string old = "the old file";
  grim::test::write_file(dir / "out.bin", old);
  const std::string path = (dir / "out.bin").string();
  grim::InputFiles inputs;
  struct Case {
    const char* what;
    grim::FileFill fill;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"gives up", [](grim::FileStream& stream) { return stream.write(kNew) && false; }, ""},
      {"past the end",
       [](grim::FileStream& stream) {
         const bool past = stream.write(kNew) && stream.write_at(2, kNew);
         return !past && !stream.write(kNew) && false;
       },
       std::strerror(EINVAL)},
      {"reads the output",
       [&](grim::FileStream& stream) {
         grim::FileIdentity identity;
         const bool found = grim::identity_of_file(path.c_str(), identity);
         inputs.add(identity);
         return found && stream.write(kNew);
       },
       grim::kInputRefusalText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error = "not cleared";
    EXPECT_FALSE(grim::replace_file_by(path, c.fill, &inputs, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(grim::test::read_file(dir / "out.bin"), Bytes(old.begin(), old.end()));
    EXPECT_EQ(grim::test::list_tree(dir.path()), std::vector<std::string>{"out.bin"});
  }
}

}  // namespace
