// The disk's input tree: folders listed and files read by their paths
// relative to the root, the root itself read when it is a file, and the
// identity of every file read kept for the output's refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/input_tree.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using grim::test::Bytes;

std::vector<std::string> names_of(const std::vector<grim::ListedEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name + (entry.kind == grim::ListedKind::folder ? "/" : ""));
  return names;
}

TEST(DiskInputTree, ListsAndReadsByPathsBelowItsRoot) {
  grim::test::TempDir dir;
  fs::create_directories(dir / "tree/sub/deeper");
  grim::test::write_file(dir / "tree/top.bin", Bytes{1, 2, 3});
  grim::test::write_file(dir / "tree/sub/deeper/x.bin", Bytes{9});
  grim::test::write_file(dir / "outside.bin", Bytes{7});
  for (const std::string ending : {"", "/"}) {
    SCOPED_TRACE("root " + ending);
    grim::DiskInputTreeOpener opener;
    std::string error;
    grim::InputTree* tree = opener.open((dir / "tree").string() + ending, error);
    ASSERT_NE(tree, nullptr) << error;
    std::vector<grim::ListedEntry> entries;
    ASSERT_TRUE(tree->list_folder("", entries, error)) << error;
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"sub/", "top.bin"}));
    ASSERT_TRUE(tree->list_folder("sub/deeper", entries, error)) << error;
    EXPECT_EQ(names_of(entries), std::vector<std::string>{"x.bin"});
    Bytes bytes;
    ASSERT_TRUE(tree->read_file("sub/deeper/x.bin", bytes, error)) << error;
    EXPECT_EQ(bytes, Bytes{9});
    ASSERT_TRUE(tree->read_file("top.bin", bytes, error)) << error;
    EXPECT_EQ(bytes, (Bytes{1, 2, 3}));

    EXPECT_FALSE(tree->list_folder("missing", entries, error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(tree->list_folder("top.bin", entries, error));
    EXPECT_FALSE(tree->read_file("sub", bytes, error));
    EXPECT_EQ(error, "Is a directory");
    EXPECT_FALSE(tree->read_file("none.bin", bytes, error));
    EXPECT_EQ(error, "No such file or directory");
  }
}

TEST(DiskInputTree, ARootThatIsAFileIsReadAsItself) {
  grim::test::TempDir dir;
  grim::test::write_file(dir / "picture.tga", Bytes{4, 5});
  grim::DiskInputTreeOpener opener;
  std::string error;
  grim::InputTree* tree = opener.open((dir / "picture.tga").string(), error);
  ASSERT_NE(tree, nullptr) << error;
  std::vector<grim::ListedEntry> entries;
  EXPECT_FALSE(tree->list_folder("", entries, error));
  Bytes bytes;
  ASSERT_TRUE(tree->read_file("", bytes, error)) << error;
  EXPECT_EQ(bytes, (Bytes{4, 5}));
}

// What every tree of one opener read stays known after the next open(), so
// that the output can be kept from all of them.
TEST(DiskInputTree, TheFilesReadByEveryTreeAreKnownByIdentity) {
  grim::test::TempDir dir;
  fs::create_directories(dir / "tree");
  grim::test::write_file(dir / "original.bin", Bytes{1});
  grim::test::write_file(dir / "tree/a.bin", Bytes{2});
  grim::test::write_file(dir / "tree/unread.bin", Bytes{3});
  grim::DiskInputTreeOpener opener;
  std::string error;
  Bytes bytes;
  EXPECT_TRUE(opener.files_read().empty());
  ASSERT_TRUE(opener.open((dir / "original.bin").string(), error)->read_file("", bytes, error)) << error;
  ASSERT_TRUE(opener.open((dir / "tree").string(), error)->read_file("a.bin", bytes, error)) << error;
  EXPECT_FALSE(opener.open((dir / "tree").string(), error)->read_file("gone.bin", bytes, error));
  for (const char* name : {"original.bin", "tree/a.bin", "tree/unread.bin"}) {
    grim::FileIdentity identity;
    ASSERT_TRUE(grim::identity_of_file((dir / name).string().c_str(), identity)) << name;
    EXPECT_EQ(opener.files_read().contains(identity), std::string(name) != "tree/unread.bin") << name;
  }
}

}  // namespace
