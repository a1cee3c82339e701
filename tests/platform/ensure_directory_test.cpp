#include "platform/ensure_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace fs = std::filesystem;
using grim::ensure_directory;
using grim::test::TempDir;

TEST(EnsureDirectory, CreatesAFolderAndAcceptsItTheSecondTime) {
  TempDir dir;
  const std::string path = (dir / "out").string() + "/";  // callers pass a trailing "/"
  ensure_directory(path.c_str());
  EXPECT_TRUE(fs::is_directory(dir / "out"));
  ensure_directory(path.c_str());  // already there: returns quietly
  EXPECT_TRUE(fs::is_directory(dir / "out"));
}

TEST(CreateDirectory, RefusesAFileAtTheName) {
  TempDir dir;
  grim::test::write_file(dir / "plain", std::string("x"));
  std::string error_text;
  EXPECT_FALSE(grim::create_directory((dir / "plain").string().c_str(), error_text));
  EXPECT_EQ(error_text, grim::test::file_at_folder_name_text());
  EXPECT_TRUE(fs::is_regular_file(dir / "plain"));
}

// The pattern is a POSIX one; tests/windows/seam_test.cpp has the Windows form.
#if !defined(_WIN32)
TEST(EnsureDirectoryDeathTest, MissingParentPrintsTheSystemTextAndExitsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const std::string path = (dir / "missing" / "child").string() + "/";
  EXPECT_EXIT(ensure_directory(path.c_str()), testing::ExitedWithCode(1),
              "^Couldn't create directory /.*/missing/child/: No such file or directory\n$");
  EXPECT_FALSE(fs::exists(dir / "missing"));
}
#endif

TEST(CreateDirectory, ReportsTheErrorTextInsteadOfExiting) {
  TempDir dir;
  std::string error_text;
  EXPECT_FALSE(grim::create_directory((dir / "a" / "b").string().c_str(), error_text));
  EXPECT_EQ(error_text, grim::test::missing_parent_text());
}

TEST(CreateDirectory, AcceptsARealFolderAgainAndAgain) {
  TempDir dir;
  const std::string path = (dir / "out").string() + "/";
  std::string error_text;
  for (int time = 0; time < 3; ++time) EXPECT_TRUE(grim::create_directory(path.c_str(), error_text)) << time;
  EXPECT_EQ(error_text, "");
  EXPECT_TRUE(fs::is_directory(dir / "out"));
}

// Symbolic links are a POSIX case here; the Windows build refuses any reparse point.
#if !defined(_WIN32)
TEST(CreateDirectory, RefusesASymbolicLinkEvenToAFolder) {
  TempDir dir;
  fs::create_directory(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "to_folder");
  fs::create_symlink(dir / "absent", dir / "dangling");
  for (const char* name : {"to_folder", "dangling"}) {
    for (const std::string suffix : {"", "/"}) {
      // With a trailing "/" the system follows the link; the refusal must hold all the same.
      const std::string path = (dir / name).string() + suffix;
      std::string error_text;
      EXPECT_FALSE(grim::create_directory(path.c_str(), error_text)) << path;
      EXPECT_EQ(error_text, grim::kSymbolicLinkText) << path;
    }
  }
  EXPECT_FALSE(fs::exists(dir / "absent"));
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}
// ensure_directory on a link and on a file: tests/common/process_test.cpp.
#endif
