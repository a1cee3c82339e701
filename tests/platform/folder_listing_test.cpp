/*
 * Checks folder listing against real temporary folders: names, kinds and order of the entries, and
 * failure when the path is missing or is a file. The expected list is built in the order the
 * listing must give, so entries are compared by index without sorting.
 */
#include <gtest/gtest.h>

#include <filesystem>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "platform/folder_listing.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(FolderListing, ListsFilesAndFoldersInNameOrderAndNeverFollowsALink) {
  grim::test::TempDir dir;
  // Byte order: upper case before lower case.
  grim::test::write_file(dir / "b.txt", "b");
  grim::test::write_file(dir / "C.txt", "C");
  fs::create_directory(dir / "a");
  std::vector<grim::ListedEntry> want = {{"C.txt", grim::ListedKind::file},
                                         {"a", grim::ListedKind::folder},
                                         {"b.txt", grim::ListedKind::file}};
#if !defined(_WIN32)
  fs::create_directory_symlink(dir / "a", dir / "link-to-folder");
  fs::create_symlink(dir / "b.txt", dir / "link-to-file");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Appending keeps the expected order: f and l sort after b, and link-to-file comes before
  // link-to-folder because i is below o.
  want.insert(want.end(), {{"fifo", grim::ListedKind::other},
                                 {"link-to-file", grim::ListedKind::other},
                                 {"link-to-folder", grim::ListedKind::other}});
#endif
  std::vector<grim::ListedEntry> entries;
  std::string error;
  ASSERT_TRUE(grim::list_folder(dir.path().string(), entries, error)) << error;
  // Stops here on a different count, because the loop indexes entries by the size of want.
  ASSERT_EQ(entries.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(entries[i].name, want[i].name);
    EXPECT_EQ(entries[i].kind, want[i].kind) << want[i].name;
  }
}

TEST(FolderListing, AMissingFolderIsAnError) {
  grim::test::TempDir dir;
  std::vector<grim::ListedEntry> entries;
  std::string error;
  EXPECT_FALSE(grim::list_folder((dir / "missing").string(), entries, error));
  EXPECT_FALSE(error.empty());
  // A path that exists but names a regular file must fail too.
  grim::test::write_file(dir / "file", "x");
  EXPECT_FALSE(grim::list_folder((dir / "file").string(), entries, error));
}

}  // namespace
