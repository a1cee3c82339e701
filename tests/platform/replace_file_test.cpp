#include <gtest/gtest.h>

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

}  // namespace
