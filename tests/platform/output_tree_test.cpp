// The disk tree in process: folders and files by relative path below a root
// it holds, the texts of its refusals, the run's inputs, and what happens when
// a folder it holds is swapped for a link between two steps, and how a file
// that was not written whole is discarded.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/output_tree.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using grim::DiskTree;
using grim::test::Bytes;
using grim::test::read_file;
using grim::test::TempDir;
using grim::test::write_file;

const Bytes kText = {'t', 'e', 'x', 't'};

TEST(DiskTree, MakesFoldersAndFilesBelowItsRoot) {
  TempDir dir;
  DiskTree tree;
  std::string error;
  ASSERT_TRUE(tree.open((dir / "a/b/out/").string(), true, nullptr, error)) << error;
  ASSERT_TRUE(tree.make_folder("sub/", error)) << error;
  ASSERT_TRUE(tree.make_folder("sub/deeper", error)) << error;
  EXPECT_TRUE(tree.make_folder("sub", error)) << "a real folder that is there is accepted: " << error;
  ASSERT_TRUE(tree.write_file("sub/deeper/x.bin", kText, error)) << error;
  ASSERT_TRUE(tree.write_file("top.bin", kText, error)) << error;
  ASSERT_TRUE(tree.write_file("sub/y.bin", {}, error)) << error;
  EXPECT_EQ(read_file(dir / "a/b/out/sub/deeper/x.bin"), kText);
  EXPECT_EQ(read_file(dir / "a/b/out/top.bin"), kText);
  EXPECT_EQ(grim::test::list_tree(dir / "a/b/out"),
            (std::vector<std::string>{"sub/", "sub/deeper/", "sub/deeper/x.bin", "sub/y.bin", "top.bin"}));
}

TEST(DiskTree, RefusesPathsThatAreNotPlainAndFoldersThatAreMissing) {
  TempDir dir;
  DiskTree tree;
  std::string error;
  ASSERT_TRUE(tree.open((dir / "out").string(), false, nullptr, error)) << error;
  for (const char* bad : {"../x", "a/../x", "./x", "a//x", "/x"}) {
    EXPECT_FALSE(tree.create_file(bad, error)) << bad;
    EXPECT_EQ(error, grim::kBadRelativePathText) << bad;
    EXPECT_FALSE(tree.make_folder(bad, error)) << bad;
  }
  EXPECT_FALSE(tree.create_file("", error));
  EXPECT_EQ(error, "Is a directory");
  EXPECT_FALSE(tree.create_file("missing/x", error));
  EXPECT_FALSE(tree.make_folder("missing/sub", error));
#if !defined(_WIN32)  // Windows says so in its own words
  EXPECT_EQ(error, "No such file or directory");
#endif
  EXPECT_TRUE(grim::test::list_tree(dir / "out").empty());

  DiskTree without_parents;
  EXPECT_FALSE(without_parents.open((dir / "none/out").string(), false, nullptr, error));
  EXPECT_EQ(error, grim::test::missing_parent_text());
  EXPECT_FALSE(fs::exists(dir / "none"));
}

#if !defined(_WIN32)
// The separators that end a root are dropped, all but the one that is the
// system's root itself: `-C /` is that folder, never "" (no folder at all).
TEST(DiskTree, TheSystemsRootIsARootToo) {
  for (const char* root : {"/", "///"}) {
    SCOPED_TRACE(root);
    DiskTree tree;
    std::string error;
    ASSERT_TRUE(tree.open(root, false, nullptr, error)) << error;
    EXPECT_TRUE(tree.make_folder("tmp", error)) << "a real folder that is there is accepted: " << error;
  }
}
#endif

TEST(DiskTree, AWriteOrCloseWithoutAnOpenFileFails) {
  TempDir dir;
  DiskTree tree;
  std::string error;
  EXPECT_FALSE(tree.create_file("x", error)) << "no root yet";
  ASSERT_TRUE(tree.open((dir / "out").string(), false, nullptr, error)) << error;
  EXPECT_FALSE(tree.write(kText, error));
  EXPECT_FALSE(tree.close_file(error));
  ASSERT_TRUE(tree.create_file("x", error)) << error;
  ASSERT_TRUE(tree.close_file(error)) << error;
  EXPECT_FALSE(tree.close_file(error)) << "closed twice";
}

// An earlier output at a file's name ends up holding exactly the new bytes,
// whether it was longer (its old tail cut off), shorter, as long, or the new
// file is empty.
TEST(DiskTree, AnEarlierOutputEndsUpHoldingExactlyTheNewBytes) {
  const Bytes longer(10000, 'o');
  const Bytes shorter = {'n', 'e', 'w'};
  const struct {
    Bytes before;
    Bytes after;
  } cases[] = {{longer, shorter}, {shorter, longer}, {longer, Bytes(10000, 'n')}, {longer, {}}, {{}, shorter},
               {Bytes(4, 'o'), shorter}};
  TempDir dir;
  DiskTree tree;
  std::string error;
  ASSERT_TRUE(tree.open((dir / "out").string(), false, nullptr, error)) << error;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before.size() << " bytes, then " << c.after.size());
    ASSERT_TRUE(tree.write_file("x.bin", c.before, error)) << error;
    ASSERT_TRUE(tree.write_file("x.bin", c.after, error)) << error;
    EXPECT_EQ(read_file(dir / "out/x.bin"), c.after);
    // Written in two pieces, the second ending before the old end.
    ASSERT_TRUE(tree.write_file("y.bin", longer, error)) << error;
    ASSERT_TRUE(tree.create_file("y.bin", error)) << error;
    ASSERT_TRUE(tree.write(c.after, error)) << error;
    ASSERT_TRUE(tree.write(shorter, error)) << error;
    ASSERT_TRUE(tree.close_file(error)) << error;
    Bytes joined = c.after;
    joined.insert(joined.end(), shorter.begin(), shorter.end());
    EXPECT_EQ(read_file(dir / "out/y.bin"), joined);
  }
}

// In a folder that ignores case (any folder on Windows) a file written under
// a name that differs from an earlier one only in case bears the new
// spelling, as a file made anew does; where case counts both are there.
TEST(DiskTree, ANameThatDiffersOnlyInCaseBearsTheNewSpelling) {
  TempDir dir;
  DiskTree tree;
  std::string error;
  ASSERT_TRUE(tree.open((dir / "out").string(), false, nullptr, error)) << error;
  ASSERT_TRUE(tree.write_file("Name.bin", Bytes(100, 'o'), error)) << error;
  ASSERT_TRUE(tree.write_file("name.bin", kText, error)) << error;
  const std::vector<std::string> listed = grim::test::list_tree(dir / "out");
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.back(), "name.bin");
  EXPECT_EQ(read_file(dir / "out/name.bin"), kText);
}

// What bears a file's name is replaced, never written through: an older,
// longer file, and a hard link whose other name keeps its own bytes. A real
// folder at the name is refused and keeps what it holds.
TEST(DiskTree, AFileAtTheNameIsReplacedAndAFolderRefused) {
  TempDir dir;
  fs::create_directories(dir / "out/folder");
  write_file(dir / "out/folder/keep", kText);
  write_file(dir / "out/old.bin", std::string("old content that is longer"));
  write_file(dir / "shared", std::string("shared bytes"));
  fs::create_hard_link(dir / "shared", dir / "out/hard.bin");
  DiskTree tree;
  std::string error;
  ASSERT_TRUE(tree.open((dir / "out").string(), false, nullptr, error)) << error;
  for (const char* name : {"old.bin", "hard.bin"}) {
    ASSERT_TRUE(tree.write_file(name, kText, error)) << name << ": " << error;
    EXPECT_EQ(read_file(dir / "out" / name), kText) << name;
  }
  EXPECT_EQ(read_file(dir / "shared"), Bytes({'s', 'h', 'a', 'r', 'e', 'd', ' ', 'b', 'y', 't', 'e', 's'}));
  EXPECT_EQ(fs::hard_link_count(dir / "shared"), 1u);

  EXPECT_FALSE(tree.create_file("folder", error));
  EXPECT_EQ(error, "Is a directory");
  EXPECT_EQ(read_file(dir / "out/folder/keep"), kText);
}

#if !defined(_WIN32)
// Links and swaps are POSIX objects here; tests/windows has the Windows forms.

// A link at a file's name (to a file, to nothing, to a folder, to one of the
// run's inputs) and a FIFO are replaced by a new file: nothing is written
// through them, and a FIFO without a reader does not hold the run up.
TEST(DiskTree, ALinkOrFifoAtAFileNameIsReplacedNeverFollowed) {
  TempDir dir;
  fs::create_directories(dir / "outside/folder");
  write_file(dir / "outside/victim", std::string("victim"));
  fs::create_directories(dir / "out");
  fs::create_symlink(dir / "outside/victim", dir / "out/file_link");
  fs::create_symlink(dir / "outside/absent", dir / "out/dangling");
  fs::create_directory_symlink(dir / "outside/folder", dir / "out/folder_link");
  ASSERT_EQ(mkfifo((dir / "out/fifo").c_str(), 0600), 0);
  const std::vector<std::string> input_names = {(dir / "outside/victim").string()};
  const grim::InputFiles inputs = grim::identify_inputs(input_names);
  DiskTree tree;
  std::string error;
  ASSERT_TRUE(tree.open((dir / "out").string(), false, &inputs, error)) << error;
  for (const char* name : {"file_link", "dangling", "folder_link", "fifo"}) {
    ASSERT_TRUE(tree.write_file(name, kText, error)) << name << ": " << error;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out" / name))) << name;
    EXPECT_EQ(read_file(dir / "out" / name), kText) << name;
  }
  EXPECT_EQ(read_file(dir / "outside/victim"), Bytes({'v', 'i', 'c', 't', 'i', 'm'}));
  EXPECT_EQ(grim::test::list_tree(dir / "outside"), (std::vector<std::string>{"folder/", "victim"}));
}

// In a death test's child: a file size limit of 4096 bytes (its signal
// ignored, so that a write past it fails with its text) and "f.bin" created
// in a tree at `root`; ends the child with 2 when that fails.
void create_under_a_size_limit(DiskTree& tree, const std::string& root) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{4096, 4096};
  setrlimit(RLIMIT_FSIZE, &limit);
  std::string error;
  if (!tree.open(root, false, nullptr, error) || !tree.create_file("f.bin", error)) std::_Exit(2);
}

// Runs in the death test's child: writes more than a file size limit allows,
// prints the error text of the step that failed and ends with 0 when the
// write or the close failed. (The refusal cannot come from a device such as
// /dev/full: the tree replaces a device node at the name, never writes to it.)
[[noreturn]] void write_past_a_size_limit(const std::string& root) {
  DiskTree tree;
  create_under_a_size_limit(tree, root);
  std::string error;
  const Bytes data(100000, 7);
  const bool wrote = tree.write(data, error);
  std::string close_error;
  const bool closed = tree.close_file(close_error);
  std::fprintf(stderr, "[%s]", (wrote ? close_error : error).c_str());
  std::_Exit(wrote && closed ? 3 : 0);
}

TEST(DiskTreeDeathTest, AFailedWriteIsReportedByWriteOrClose) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  EXPECT_EXIT(write_past_a_size_limit((dir / "out").string()), testing::ExitedWithCode(0),
              "^\\[File too large\\]$");
}

// Runs in the death test's child: after a write past a file size limit has
// failed, a further write and the close fail too, with the failed write's
// text; ends with 0 when all three did.
[[noreturn]] void close_after_a_failed_write(const std::string& root) {
  DiskTree tree;
  create_under_a_size_limit(tree, root);
  std::string error;
  const bool wrote = tree.write(Bytes(100000, 7), error);
  std::string again_error;
  const bool wrote_again = tree.write(Bytes(1, 7), again_error);
  std::string close_error;
  const bool closed = tree.close_file(close_error);
  std::fprintf(stderr, "[%s][%s][%s]", error.c_str(), again_error.c_str(), close_error.c_str());
  std::_Exit(!wrote && !wrote_again && !closed ? 0 : 3);
}

TEST(DiskTreeDeathTest, AFailedWriteFailsTheFilesLaterWritesAndItsClose) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  EXPECT_EXIT(close_after_a_failed_write((dir / "out").string()), testing::ExitedWithCode(0),
              "^\\[File too large\\]\\[File too large\\]\\[File too large\\]$");
}

TEST(DiskTree, OnlyARealFolderWillDo) {
  TempDir dir;
  fs::create_directories(dir / "outside");
  fs::create_directories(dir / "out");
  fs::create_directory_symlink(dir / "outside", dir / "out/link");
  write_file(dir / "out/file", kText);
  DiskTree tree;
  std::string error;
  ASSERT_TRUE(tree.open((dir / "out").string(), false, nullptr, error)) << error;
  EXPECT_FALSE(tree.make_folder("link", error));
  EXPECT_EQ(error, grim::kSymbolicLinkText);
  EXPECT_FALSE(tree.create_file("link/x", error));
  EXPECT_EQ(error, grim::kSymbolicLinkText);
  EXPECT_FALSE(tree.make_folder("file", error));
  EXPECT_EQ(error, "Not a directory");
  EXPECT_FALSE(tree.create_file("file/x", error));
  EXPECT_EQ(error, "Not a directory");
  EXPECT_TRUE(fs::is_empty(dir / "outside"));

  DiskTree linked;
  EXPECT_FALSE(linked.open((dir / "out/link").string(), false, nullptr, error));
  EXPECT_EQ(error, grim::kSymbolicLinkText);
}

// The run's inputs are refused by every name that bears them: the file a
// name leads to, and a link that was named itself.
TEST(DiskTree, InputsAreNeverReplaced) {
  TempDir dir;
  fs::create_directories(dir / "out");
  write_file(dir / "out/input.bin", kText);
  fs::create_hard_link(dir / "out/input.bin", dir / "out/hard.bin");
  fs::create_symlink("input.bin", dir / "out/named-link.bin");
  const std::vector<std::string> names = {(dir / "out/input.bin").string(), (dir / "out/named-link.bin").string()};
  const grim::InputFiles inputs = grim::identify_inputs(names);
  DiskTree tree;
  std::string error;
  ASSERT_TRUE(tree.open((dir / "out").string(), false, &inputs, error)) << error;
  for (const char* name : {"input.bin", "hard.bin", "named-link.bin"}) {
    EXPECT_FALSE(tree.create_file(name, error)) << name;
    EXPECT_EQ(error, grim::kInputRefusalText) << name;
  }
  EXPECT_EQ(read_file(dir / "out/input.bin"), kText);
  EXPECT_TRUE(fs::is_symlink(dir / "out/named-link.bin"));
}

// A folder that the tree holds, renamed away and replaced by a link between
// making it and writing into it, or exchanged with a link: the file goes
// into the folder held, wherever it now is, never through the link.
TEST(DiskTree, AHeldFolderSwappedForALinkIsStillTheOneWrittenInto) {
  for (const bool exchange : {false, true}) {
    SCOPED_TRACE(exchange ? "RENAME_EXCHANGE" : "rename and symlink");
    TempDir dir;
    fs::create_directories(dir / "victim");
    DiskTree tree;
    std::string error;
    ASSERT_TRUE(tree.open((dir / "out").string(), false, nullptr, error)) << error;
    ASSERT_TRUE(tree.make_folder("sub", error)) << error;
    ASSERT_TRUE(tree.write_file("sub/first", kText, error)) << error;
    if (exchange) {
      fs::create_directory_symlink(dir / "victim", dir / "out/link");
      ASSERT_EQ(::renameat2(AT_FDCWD, (dir / "out/sub").c_str(), AT_FDCWD, (dir / "out/link").c_str(),
                            RENAME_EXCHANGE),
                0);
    } else {
      fs::rename(dir / "out/sub", dir / "out/link");
      fs::create_directory_symlink(dir / "victim", dir / "out/sub");
    }
    ASSERT_TRUE(tree.write_file("sub/second", kText, error)) << error;
    EXPECT_TRUE(fs::is_empty(dir / "victim"));
    EXPECT_EQ(read_file(dir / "out/link/second"), kText);

    // A later folder below it is refused at the link, not followed.
    ASSERT_TRUE(tree.make_folder("other", error)) << error;
    EXPECT_FALSE(tree.create_file("sub/x", error));
    EXPECT_EQ(error, grim::kSymbolicLinkText);
    EXPECT_TRUE(fs::is_empty(dir / "victim"));
  }
}
#endif

// --- discarding a file: the file the tree opened leaves its folder by name,
// and only while the name still bears that file; write_whole_file leaves
// nothing at a name whose bytes did not all reach the disk.
// A new file and an earlier output written again in place, each discarded
// while open and after a write: gone either way, and its folder kept.
TEST(DiskTreeDiscard, TheOpenFileLeavesItsName) {
  for (const bool earlier_output : {false, true}) {
    SCOPED_TRACE(earlier_output ? "an earlier output" : "a new file");
    TempDir dir;
    fs::create_directories(dir / "out/sub");
    if (earlier_output) write_file(dir / "out/sub/f.bin", Bytes(50, 1));
    DiskTree tree;
    std::string error;
    ASSERT_TRUE(tree.open((dir / "out").string(), false, nullptr, error)) << error;
    ASSERT_TRUE(tree.create_file("sub/f.bin", error)) << error;
    ASSERT_TRUE(tree.write(kText, error)) << error;
    EXPECT_TRUE(tree.discard_file(error)) << error;
    EXPECT_EQ(grim::test::list_tree(dir / "out"), (std::vector<std::string>{"sub/"}));
    // Nothing is open any more, and nothing is left to discard.
    EXPECT_FALSE(tree.write(kText, error));
    EXPECT_FALSE(tree.discard_file(error));
    EXPECT_EQ(error, std::strerror(EBADF));
  }
}

// A file closed whole is no longer the tree's to discard.
TEST(DiskTreeDiscard, AFileClosedWholeStays) {
  TempDir dir;
  DiskTree tree;
  std::string error;
  ASSERT_TRUE(tree.open((dir / "out").string(), true, nullptr, error)) << error;
  ASSERT_TRUE(tree.write_file("f.bin", kText, error)) << error;
  EXPECT_FALSE(tree.discard_file(error));
  EXPECT_EQ(error, std::strerror(EBADF));
  EXPECT_EQ(read_file(dir / "out/f.bin"), kText);
}

// Someone else's file put at the name while ours was open is left as it is.
TEST(DiskTreeDiscard, AnotherFileAtTheNameIsLeftAlone) {
  TempDir dir;
  DiskTree tree;
  std::string error;
  ASSERT_TRUE(tree.open((dir / "out").string(), true, nullptr, error)) << error;
  ASSERT_TRUE(tree.create_file("f.bin", error)) << error;
  ASSERT_TRUE(tree.write(kText, error)) << error;
  const Bytes theirs = {'t', 'h', 'e', 'i', 'r', 's'};
  write_file(dir / "theirs", theirs);
#if defined(_WIN32)
  // Windows renames nothing over a file that is open without FILE_SHARE_DELETE.
  std::string ignored;
  tree.close_file(ignored);
  GTEST_SKIP() << "a file open for writing cannot be replaced on Windows";
#else
  fs::rename(dir / "theirs", dir / "out/f.bin");
  EXPECT_FALSE(tree.discard_file(error));
  EXPECT_EQ(error, std::strerror(EEXIST));
  EXPECT_EQ(read_file(dir / "out/f.bin"), theirs);
#endif
}

#if !defined(_WIN32)
// Runs in the death test's child: write_whole_file past a file size limit,
// then ends with 0 when it failed with the write's text and left no file.
[[noreturn]] void write_whole_past_a_size_limit(const std::string& root) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{4096, 4096};
  setrlimit(RLIMIT_FSIZE, &limit);
  DiskTree tree;
  std::string error;
  if (!tree.open(root, true, nullptr, error)) std::_Exit(2);
  bool created = false;
  const bool written = tree.write_whole_file("f.bin", Bytes(100000, 7), created, error);
  std::fprintf(stderr, "[%s]", error.c_str());
  std::_Exit(!written && created && !fs::exists(fs::path(root) / "f.bin") ? 0 : 3);
}

TEST(DiskTreeDiscardDeathTest, AFileThatDidNotFitIsGone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  EXPECT_EXIT(write_whole_past_a_size_limit((dir / "out").string()), testing::ExitedWithCode(0),
              "^\\[File too large\\]$");
}
#endif

// A name the tree refuses is not made, and says so.
TEST(DiskTreeDiscard, ARefusedNameIsNotCreated) {
  TempDir dir;
  fs::create_directories(dir / "out/folder");
  DiskTree tree;
  std::string error;
  ASSERT_TRUE(tree.open((dir / "out").string(), false, nullptr, error)) << error;
  bool created = true;
  EXPECT_FALSE(tree.write_whole_file("folder", kText, created, error));
  EXPECT_FALSE(created);
  EXPECT_EQ(error, std::strerror(EISDIR));
  EXPECT_TRUE(fs::is_directory(dir / "out/folder"));
}

TEST(OutputTreeFaults, OnlyAFullDiskOrQuotaIsNoSpace) {
  EXPECT_TRUE(grim::is_no_space_text(std::strerror(ENOSPC)));
#if defined(EDQUOT)
  EXPECT_TRUE(grim::is_no_space_text(std::strerror(EDQUOT)));
#endif
  for (const int other : {EIO, EFBIG, EACCES, EROFS}) EXPECT_FALSE(grim::is_no_space_text(std::strerror(other)));
  EXPECT_FALSE(grim::is_no_space_text(""));
}

}  // namespace
