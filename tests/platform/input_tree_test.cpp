// The disk's input tree: folders listed and files read by their paths
// relative to the root, the root itself read when it is a file, and the
// identity of every file read kept for the output's refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "platform/file_identity.h"
#include "platform/input_file.h"
#include "platform/input_tree.h"
#include "platform/output_tree.h"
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

#if !defined(_WIN32)
// What happens to the tree between its listing and a read: each row changes
// tree/ (or swaps a part of it for a link to outside/, whose files have the
// same names and sizes and hold 0xEE bytes), then reads one file. The read
// gives the tree's own bytes, or fails with the row's text; never a byte
// from outside.
TEST(DiskInputTree, WhatChangesAfterTheListingIsNeverReadThroughALink) {
  struct Row {
    const char* what;
    std::vector<std::string> listed;  // folders listed before the change
    std::function<void(const fs::path& tree, const fs::path& outside)> change;
    std::string read;
    std::string error;  // "" : the read gives the tree's own bytes
  };
  const auto swap_for_link = [](const fs::path& name, const fs::path& target) {
    fs::rename(name, name.string() + ".moved");
    fs::create_symlink(target, name);
  };
  const std::vector<Row> rows = {
      {"a listed file swapped for a link", {""},
       [&](const fs::path& tree, const fs::path& outside) { swap_for_link(tree / "top.bin", outside / "top.bin"); },
       "top.bin", grim::kBecameLinkText},
      {"a folder swapped for a link before its listing", {""},
       [&](const fs::path& tree, const fs::path& outside) { swap_for_link(tree / "sub", outside / "sub"); },
       "sub/x.bin", grim::kSymbolicLinkText},
      {"a listed folder swapped for a link: the held folder is read", {"", "sub"},
       [&](const fs::path& tree, const fs::path& outside) { swap_for_link(tree / "sub", outside / "sub"); },
       "sub/x.bin", ""},
      {"the root swapped for a link after its listing: the held root is read", {""},
       [&](const fs::path& tree, const fs::path& outside) { swap_for_link(tree, outside); }, "top.bin", ""},
      {"a listed file that grew", {""},
       [](const fs::path& tree, const fs::path&) { grim::test::write_file(tree / "top.bin", Bytes{1, 2, 3, 4, 5}); },
       "top.bin", "it changed while it was read: 3 bytes when its folder was listed, 5 bytes now"},
      {"a listed file that shrank", {"", "sub"},
       [](const fs::path& tree, const fs::path&) { fs::resize_file(tree / "sub/x.bin", 0); }, "sub/x.bin",
       "it changed while it was read: 1 bytes when its folder was listed, 0 bytes now"},
      {"a listed file swapped for a FIFO", {""},
       [](const fs::path& tree, const fs::path&) {
         fs::remove(tree / "top.bin");
         ASSERT_EQ(::mkfifo((tree / "top.bin").c_str(), 0600), 0);
       },
       "top.bin", grim::kNotRegularFileText},
      {"a listed file swapped for a folder", {""},
       [](const fs::path& tree, const fs::path&) {
         fs::remove(tree / "top.bin");
         fs::create_directory(tree / "top.bin");
       },
       "top.bin", "Is a directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    grim::test::TempDir dir;
    for (const char* side : {"tree", "outside"}) {
      const std::uint8_t fill = std::string(side) == "tree" ? 0x11 : 0xEE;
      fs::create_directories(dir / side / "sub");
      grim::test::write_file(dir / side / "top.bin", Bytes(3, fill));
      grim::test::write_file(dir / side / "sub/x.bin", Bytes(1, fill));
    }
    grim::DiskInputTreeOpener opener;
    std::string error;
    grim::InputTree* tree = opener.open((dir / "tree").string(), error);
    ASSERT_NE(tree, nullptr) << error;
    std::vector<grim::ListedEntry> entries;
    for (const std::string& folder : row.listed) ASSERT_TRUE(tree->list_folder(folder, entries, error)) << error;
    row.change(dir / "tree", dir / "outside");
    Bytes bytes;
    const bool read = tree->read_file(row.read, bytes, error);
    if (row.error.empty()) {
      ASSERT_TRUE(read) << error;
      EXPECT_EQ(bytes, Bytes(row.read == "top.bin" ? 3 : 1, 0x11));
    } else {
      EXPECT_FALSE(read);
      EXPECT_EQ(error, row.error);
    }
  }
}

// The listing says what it saw: each regular file with its size, a link as
// "other" whatever it leads to.
TEST(DiskInputTree, AListingGivesEachFileItsSizeAndNeverFollowsALink) {
  grim::test::TempDir dir;
  fs::create_directories(dir / "tree/sub");
  grim::test::write_file(dir / "tree/five.bin", Bytes(5, 1));
  grim::test::write_file(dir / "tree/empty.bin", Bytes{});
  fs::create_symlink(dir / "tree/five.bin", dir / "tree/link.bin");
  fs::create_directory_symlink(dir / "tree/sub", dir / "tree/link-sub");
  grim::DiskInputTreeOpener opener;
  std::string error;
  grim::InputTree* tree = opener.open((dir / "tree").string(), error);
  std::vector<grim::ListedEntry> entries;
  ASSERT_TRUE(tree->list_folder("", entries, error)) << error;
  const auto kind_of = [](grim::ListedKind kind) {
    return kind == grim::ListedKind::file ? "file" : kind == grim::ListedKind::folder ? "folder" : "other";
  };
  std::vector<std::string> seen;
  for (const auto& entry : entries)
    seen.push_back(entry.name + " " + kind_of(entry.kind) + " " + std::to_string(entry.size));
  EXPECT_EQ(seen, (std::vector<std::string>{"empty.bin file 0", "five.bin file 5", "link-sub other 0",
                                            "link.bin other 0", "sub folder 0"}));
  // A link is never read or listed through, even when asked for by name.
  Bytes bytes;
  EXPECT_FALSE(tree->read_file("link.bin", bytes, error));
  EXPECT_FALSE(tree->list_folder("link-sub", entries, error));
  EXPECT_EQ(error, grim::kSymbolicLinkText);
}
#endif

}  // namespace
