// The Windows forms of the support library, in process: the disk tree's
// folders (CreateDirectoryW) and the system's texts, files past 4 GiB, binary reads and writes, and the
// manifest that this test program carries like every program of the build.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/input_file.h"
#include "platform/output_tree.h"
#include "platform.h"
#include "test_support.h"

namespace fs = std::filesystem;
using grim::test::Bytes;
using grim::test::TempDir;
using grim::test::system_text;

namespace {

std::string slash_path(const fs::path& path) { return path.string(); }

}  // namespace

// The disk tree's folders are made by CreateDirectoryW, with the system's
// own texts for the folder message.
TEST(DiskTreeFolders, MakesTheRootAndAcceptsItTheSecondTime) {
  TempDir dir;
  const std::string path = slash_path(dir / "out");
  for (int time = 0; time < 2; ++time) {
    grim::DiskTree tree;
    std::string error_text;
    ASSERT_TRUE(tree.open(path, false, nullptr, error_text)) << time << ": " << error_text;
    EXPECT_TRUE(error_text.empty());
  }
  EXPECT_TRUE(fs::is_directory(dir / "out"));
  EXPECT_EQ(grim::test::list_tree(dir.path()), std::vector<std::string>{"out/"});
}

TEST(DiskTreeFolders, TakesARootEndingInEitherSlashAsItIs) {
  TempDir dir;
  for (const std::string ending : {"/", "\\"}) {
    const std::string name = ending == "/" ? "forward" : "back";
    const std::string path = slash_path(dir / name) + ending;
    std::string error_text;
    grim::DiskTree tree;
    EXPECT_TRUE(tree.open(path, false, nullptr, error_text)) << path << ": " << error_text;
    EXPECT_TRUE(fs::is_directory(dir / name)) << path;
    grim::DiskTree again;
    EXPECT_TRUE(again.open(path, false, nullptr, error_text)) << "second time: " << path;
  }
}

TEST(DiskTreeFolders, MakesFoldersTopDownThroughEitherSlashAndAcceptsThemAgain) {
  TempDir dir;
  grim::DiskTree tree;
  std::string error_text;
  ASSERT_TRUE(tree.open(slash_path(dir.path()), false, nullptr, error_text)) << error_text;
  for (const char* folder : {"a/", "a/b/", "a/b/c/", "a/b/"})
    EXPECT_TRUE(tree.make_folder(folder, error_text)) << folder << ": " << error_text;
  EXPECT_EQ(grim::test::list_tree(dir.path()), (std::vector<std::string>{"a/", "a/b/", "a/b/c/"}));
  grim::DiskTree below;
  ASSERT_TRUE(below.open(slash_path(dir / "a") + "\\b\\c\\", false, nullptr, error_text)) << error_text;
  EXPECT_EQ(grim::test::list_tree(dir.path()), (std::vector<std::string>{"a/", "a/b/", "a/b/c/"}));
}

TEST(DiskTreeFolders, AMissingParentGivesTheSystemsTextUntrimmed) {
  TempDir dir;
  for (const std::string& path : {slash_path(dir / "missing" / "child") + "/", slash_path(dir / "missing") + "\\child/"}) {
    grim::DiskTree tree;
    std::string error_text;
    EXPECT_FALSE(tree.open(path, false, nullptr, error_text)) << path;
    const std::string expected = system_text(ERROR_PATH_NOT_FOUND);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(error_text, expected) << path;
    // The system's texts end in CR LF, and the tree keeps them so.
    EXPECT_EQ(error_text.substr(error_text.size() - 2), "\r\n") << path;
    EXPECT_EQ(grim::folder_failure_message("missing\\child/", error_text),
              "Couldn't create directory missing\\child/: " + expected + "\n");
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(DiskTreeFolders, OnlyARealFolderCountsAsThere) {
  TempDir dir;
  grim::test::write_file(dir / "plain", std::string("x"));
  grim::DiskTree tree;
  std::string error_text;
  EXPECT_FALSE(tree.open(slash_path(dir / "plain"), false, nullptr, error_text));
  EXPECT_EQ(error_text, system_text(ERROR_DIRECTORY));
  grim::DiskTree above;
  ASSERT_TRUE(above.open(slash_path(dir.path()), false, nullptr, error_text)) << error_text;
  EXPECT_FALSE(above.make_folder("plain/", error_text));
  EXPECT_EQ(error_text, system_text(ERROR_DIRECTORY));
  EXPECT_EQ(grim::test::read_file(dir / "plain"), (Bytes{'x'}));
}

TEST(WindowsSystemText, IsTheSystemsTextOrTheCodeAsANumber) {
  EXPECT_EQ(grim::platform::windows_system_text(ERROR_PATH_NOT_FOUND), system_text(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(grim::platform::windows_system_text(ERROR_ACCESS_DENIED), system_text(ERROR_ACCESS_DENIED));
  // Codes with the customer bit set belong to no system message table.
  const DWORD no_text = 0x2000F00Du;
  ASSERT_TRUE(system_text(no_text).empty());
  EXPECT_EQ(grim::platform::windows_system_text(no_text), "error 536932365");
}

TEST(Manifest, TheActiveCodePageIsUtf8) {
  // Set by the manifest of every program of the build, this one included.
  EXPECT_EQ(GetACP(), 65001u);
}

TEST(InputFile, SizesAndReadsPast4GiB) {
  TempDir dir;
  const fs::path path = dir / "big.bin";
  const std::uint64_t size = (std::uint64_t{5} << 30) + 3;  // 5 GiB and 3 bytes; sparse where the system can
  {
    std::ofstream out(path, std::ios::binary);
    out.write("head", 4);
  }
  fs::resize_file(path, size);
  {
    std::fstream patch(path, std::ios::binary | std::ios::in | std::ios::out);
    patch.seekp(static_cast<std::streamoff>(size - 3));
    patch.write("end", 3);
  }
  ASSERT_EQ(fs::file_size(path), size);

  grim::InputFile file;
  ASSERT_TRUE(file.open(slash_path(path).c_str())) << file.error_text();
  EXPECT_EQ(file.size(), size);
  std::uint8_t tail[3] = {};
  ASSERT_TRUE(file.read_exact(size - 3, tail));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tail), 3), "end");
  std::uint8_t above_4gib[4] = {1, 1, 1, 1};
  ASSERT_TRUE(file.read_exact((std::uint64_t{4} << 30) + 17, above_4gib));
  EXPECT_EQ((Bytes(above_4gib, above_4gib + 4)), (Bytes{0, 0, 0, 0}));
  std::uint8_t head[4] = {};
  ASSERT_TRUE(file.read_exact(0, head));  // back below the 32-bit line
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(head), 4), "head");
  file.close();
  fs::remove(path);
}

TEST(BinaryFiles, BytesThatTextModeWouldChangeGoThroughUnchanged) {
  // CR LF, a lone LF, a lone CR and Ctrl-Z (end of file in text mode).
  const Bytes bytes = {'a', '\r', '\n', 'b', '\n', 'c', '\r', 0x1A, 'd', '\n', 0x1A};
  TempDir dir;
  const std::string path = slash_path(dir / "f.bin");
  grim::DiskTree out;
  std::string error;
  ASSERT_TRUE(out.open(slash_path(dir.path()), false, nullptr, error)) << error;
  ASSERT_TRUE(out.write_file("f.bin", bytes, error)) << error;
  EXPECT_EQ(grim::test::read_file(dir / "f.bin"), bytes);

  grim::InputFile in;
  ASSERT_TRUE(in.open(path.c_str())) << in.error_text();
  EXPECT_EQ(in.size(), bytes.size());
  Bytes back(bytes.size() + 4, 0xEE);
  EXPECT_EQ(in.read_at(0, back), bytes.size());
  back.resize(bytes.size());
  EXPECT_EQ(back, bytes);
}
