// The disk tree's making of its root folder, the step that every program's
// "Couldn't create directory" message comes from: a folder made or a real
// folder accepted, and the texts of the names it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/output_tree.h"
#include "test_support.h"

namespace fs = std::filesystem;
using grim::DiskTree;
using grim::test::TempDir;

TEST(DiskTreeRoot, MakesTheFolderAndAcceptsItAgainAndAgain) {
  TempDir dir;
  const std::string path = (dir / "out").string() + "/";  // callers pass a trailing "/"
  for (int time = 0; time < 3; ++time) {
    DiskTree tree;
    std::string error;
    EXPECT_TRUE(tree.open(path, false, nullptr, error)) << time << ": " << error;
    EXPECT_EQ(error, "") << time;
  }
  EXPECT_TRUE(fs::is_directory(dir / "out"));
  EXPECT_EQ(grim::test::list_tree(dir.path()), std::vector<std::string>{"out/"});
}

// What open() says for a root it cannot make, and the message a program
// prints with it.
TEST(DiskTreeRoot, ARefusedRootGivesTheSystemsTextForTheFolderMessage) {
  TempDir dir;
  grim::test::write_file(dir / "plain", std::string("x"));
  struct Case {
    std::string name;  // below dir
    std::string shown;  // as the message shows it
    std::string text;
  };
  const Case cases[] = {
      {"missing/child/", "missing/child/", grim::test::missing_parent_text()},
      {"plain", "plain", grim::test::file_at_folder_name_text()},
#if defined(_WIN32)
      // Windows takes no control bytes in a name (ERROR_INVALID_NAME, 123).
      {"gone\x1b]0;x\x07/child/", "gone\\x1B]0;x\\x07/child/", grim::test::system_text(123)},
#else
      {"gone\x1b]0;x\x07/child/", "gone\\x1B]0;x\\x07/child/", "No such file or directory"},
#endif
  };
  for (const Case& c : cases) {
    DiskTree tree;
    std::string error;
    EXPECT_FALSE(tree.open((dir / c.name).string(), false, nullptr, error)) << c.shown;
    EXPECT_EQ(error, c.text) << c.shown;
    EXPECT_EQ(grim::folder_failure_message(c.name, error), "Couldn't create directory " + c.shown + ": " + c.text + "\n");
  }
  EXPECT_TRUE(fs::is_regular_file(dir / "plain"));
  EXPECT_EQ(grim::test::list_tree(dir.path()), std::vector<std::string>{"plain"});
}

// Symbolic links are a POSIX case here; tests/windows/seam_test.cpp has the
// Windows forms.
#if !defined(_WIN32)
TEST(DiskTreeRoot, RefusesASymbolicLinkEvenToAFolder) {
  TempDir dir;
  fs::create_directory(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "to_folder");
  fs::create_symlink(dir / "absent", dir / "dangling");
  for (const char* name : {"to_folder", "dangling"}) {
    for (const bool parents : {false, true}) {
      for (const std::string suffix : {"", "/"}) {
        // With a trailing "/" the system follows the link; the refusal must hold all the same.
        const std::string path = (dir / name).string() + suffix;
        DiskTree tree;
        std::string error;
        EXPECT_FALSE(tree.open(path, parents, nullptr, error)) << path;
        EXPECT_EQ(error, grim::kSymbolicLinkText) << path;
        EXPECT_EQ(grim::folder_failure_message("out/", error),
                  "Couldn't create directory out/: it is a symbolic link, not a folder\n");
      }
    }
  }
  EXPECT_FALSE(fs::exists(dir / "absent"));
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}
#endif
