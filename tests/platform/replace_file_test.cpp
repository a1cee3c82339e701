#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
