// What is already on disk cannot turn the program against the user: closed
// or failing standard streams neither leak messages into files nor hide
// failures, a write that fails is reported. After every run, everything
// outside the output folder is exactly as it was. (Objects planted at output
// names and folders, and the archive reached through its own output tree,
// are rows of the table in tests/hostile.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#endif

#include "archive_builder.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace unbaler::fixtures;
using grim::test::Descriptor;
using grim::test::read_file;
using grim::test::RunOptions;
using grim::test::TempDir;
using grim::test::write_file;

const std::string kBanner = "\t\tGrimspire VEZODUZA extractor by Brannoxvel\n";
const std::string kSuccess = kBanner + "Extracting the archive...\nThe archive has been successfully extracted.\n";

grim::test::RunResult unbaler(const std::vector<std::string>& args, const fs::path& cwd,
                              const RunOptions& options = {}) {
  return grim::test::run_program(GRIM_PROGRAM_PATH, args, cwd, options);
}

// Everything below `root` except what lies inside the folder `skip` (a path
// relative to root): each name with what it is, a link with its target and a
// file with its bytes, so that any change outside the output shows.
std::map<std::string, std::string> outside(const fs::path& root, const std::string& skip) {
  std::map<std::string, std::string> seen;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), root).generic_string();
    if (name == skip || name.rfind(skip + "/", 0) == 0) continue;
    if (it->is_symlink()) {
      seen[name] = "link to " + fs::read_symlink(it->path()).generic_string();
      if (it->is_directory()) it.disable_recursion_pending();
    } else if (it->is_directory()) {
      seen[name] = "folder";
    } else if (it->is_regular_file()) {
      const auto bytes = read_file(it->path());
      seen[name] = "file " + std::string(bytes.begin(), bytes.end());
    } else {
      seen[name] = "other";
    }
  }
  return seen;
}

// The archive of the tests below: readme.txt and poem.txt at the root, and
// maps/level1.map.
FixtureFolder small_tree() {
  FixtureFolder root;
  root.files.push_back(stored_file("readme.txt", bytes_of("from the archive\n")));
  root.files.push_back(compressed_file("poem.txt", bytes_of("bale bale bale bale bale bale bale bale\n")));
  FixtureFolder maps;
  maps.name = "maps";
  maps.files.push_back(stored_file("level1.map", bytes_of("WALL DOOR\n")));
  root.folders.push_back(maps);
  return root;
}

// A folder with work/a.LNK (the small tree) and outside/victim.txt.
struct Workspace {
  TempDir dir;
  fs::path work = dir / "work";
  fs::path out = dir / "work/VEZODUZA_extracted";
  fs::path victim = dir / "outside/victim.txt";
  Workspace() {
    fs::create_directories(work);
    fs::create_directories(dir / "outside/dir");
    write_file(work / "a.LNK", build_archive(small_tree()));
    write_file(victim, std::string("the user's own file\n"));
  }
  grim::test::RunResult run(const RunOptions& options = {}) { return unbaler({"a.LNK"}, work, options); }
  std::map<std::string, std::string> outside_now() { return outside(dir.path(), "work/VEZODUZA_extracted"); }
};

void expect_extracted_tree(const fs::path& out) {
  EXPECT_EQ(read_file(out / "readme.txt"), bytes_of("from the archive\n"));
  EXPECT_EQ(read_file(out / "poem.txt"), bytes_of("bale bale bale bale bale bale bale bale\n"));
  EXPECT_EQ(read_file(out / "maps/level1.map"), bytes_of("WALL DOOR\n"));
  for (const char* name : {"readme.txt", "poem.txt", "maps/level1.map"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / name))) << name;
    EXPECT_EQ(fs::hard_link_count(out / name), 1u) << name;
  }
}

// The plain case, as the reference for the others.
TEST(OutputSafety, AFreshRunLeavesEverythingOutsideAlone) {
  Workspace w;
  const auto before = w.outside_now();
  const auto r = w.run();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, kSuccess);
  expect_extracted_tree(w.out);
  EXPECT_EQ(w.outside_now(), before);
}

#if !defined(_WIN32)
// Closed descriptors, /dev/full and file size limits are POSIX things.

// Standard error closed: the null device takes its number, so neither the
// mismatch warning nor an error can land in an extracted file.
TEST(OutputSafety, ClosedStandardErrorKeepsMessagesOutOfTheFiles) {
  RunOptions closed_err;
  closed_err.err = Descriptor::closed;

  Bytes stream = RefpackWriter(5).run("abcd").stop("e").bytes();
  stream.insert(stream.end(), {0, 0});  // two bytes past the stop command: the warning
  FixtureFolder warned;
  warned.files.push_back({"odd.bin", stream, 5});
  warned.files.push_back(stored_file("after.txt", bytes_of("written after the warning")));
  TempDir dir;
  write_file(dir / "w.LNK", build_archive(warned));
  const auto before = outside(dir.path(), "VEZODUZA_extracted");
  auto r = unbaler({"w.LNK"}, dir.path(), closed_err);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kSuccess);
  EXPECT_EQ(read_file(dir / "VEZODUZA_extracted/odd.bin"), bytes_of("abcde"));
  EXPECT_EQ(read_file(dir / "VEZODUZA_extracted/after.txt"), bytes_of("written after the warning"));
  EXPECT_EQ(grim::test::list_tree(dir / "VEZODUZA_extracted"), (std::vector<std::string>{"after.txt", "odd.bin"}));
  EXPECT_EQ(outside(dir.path(), "VEZODUZA_extracted"), before);

  FixtureFolder failing;
  failing.files.push_back(stored_file("first.txt", bytes_of("kept")));
  failing.files.push_back({"cut.bin", Bytes({0x10, 0xFB, 0, 0, 8, 0xE0, 'a'}), 8});
  TempDir other;
  write_file(other / "f.LNK", build_archive(failing));
  const auto other_before = outside(other.path(), "VEZODUZA_extracted");
  r = unbaler({"f.LNK"}, other.path(), closed_err);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kBanner + "Extracting the archive...\n");
  EXPECT_EQ(read_file(other / "VEZODUZA_extracted/first.txt"), bytes_of("kept"));
  EXPECT_TRUE(read_file(other / "VEZODUZA_extracted/cut.bin").empty());
  EXPECT_EQ(outside(other.path(), "VEZODUZA_extracted"), other_before);
}

// Standard output that refuses every write: the failure is reported and the
// status is 1, after a complete extraction as after an error.
TEST(OutputSafety, FailingStandardOutputIsReported) {
  RunOptions full;
  full.out = Descriptor::full_device;
  Workspace w;
  const auto before = w.outside_now();
  auto r = w.run(full);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Couldn't write to standard output: No space left on device\n");
  expect_extracted_tree(w.out);
  EXPECT_EQ(w.outside_now(), before);

  TempDir dir;
  write_file(dir / "not.LNK", std::string("no archive"));
  r = unbaler({"not.LNK"}, dir.path(), full);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "not.LNK doesn't appear to be Grimspire's VEZODUZA archive.\n"
                   "Couldn't write to standard output: No space left on device\n");

  // Closed, as ">&-" leaves it: every word printed is lost, and that is
  // reported as echo reports it; the files are made as usual.
  RunOptions closed_out;
  closed_out.out = Descriptor::closed;
  r = unbaler({"not.LNK"}, dir.path(), closed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "not.LNK doesn't appear to be Grimspire's VEZODUZA archive.\n"
                   "Couldn't write to standard output: Bad file descriptor\n");
  Workspace again;
  const auto untouched = again.outside_now();
  r = again.run(closed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Couldn't write to standard output: Bad file descriptor\n");
  expect_extracted_tree(again.out);
  EXPECT_EQ(again.outside_now(), untouched);
}

// A write that fails on disk (here: past the file size limit) ends the run
// with its message and status 1, never the success line.
TEST(OutputSafety, AFailedWriteOnDiskIsReported) {
  FixtureFolder root;
  root.files.push_back(stored_file("small.txt", bytes_of("fits")));
  root.files.push_back(stored_file("large.bin", Bytes(64 * 1024, 'x')));
  TempDir dir;
  write_file(dir / "l.LNK", build_archive(root));
  const auto before = outside(dir.path(), "VEZODUZA_extracted");
  RunOptions limited;
  limited.file_size_limit = 16 * 1024;
  const auto r = unbaler({"l.LNK"}, dir.path(), limited);
  EXPECT_EQ(outside(dir.path(), "VEZODUZA_extracted"), before);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kBanner + "Extracting the archive...\n");
  EXPECT_EQ(r.err, "Couldn't write VEZODUZA_extracted/large.bin: File too large\n");
  EXPECT_EQ(read_file(dir / "VEZODUZA_extracted/small.txt"), bytes_of("fits"));
}
#endif  // !defined(_WIN32)

// Names with control bytes are refused and shown with them escaped; DEL is a
// plain-name byte: its file is made under its own name, and the messages
// that name it show it escaped.
TEST(OutputSafety, NamesWithEscapeBytesAreShownEscaped) {
  FixtureFolder root;
  root.files.push_back(stored_file("ok\x7f.txt", bytes_of("del")));
  root.files.push_back(stored_file("\x1b]0;owned\x07", bytes_of("x")));
  TempDir dir;
  write_file(dir / "e.LNK", build_archive(root));
  const auto r = unbaler({"e.LNK"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Refusing to extract \"\\x1B]0;owned\\x07\": it is not a plain file or folder name\n");
  EXPECT_EQ(read_file(dir / "VEZODUZA_extracted/ok\x7f.txt"), bytes_of("del"));
  EXPECT_EQ(grim::test::list_tree(dir.path()),
            (std::vector<std::string>{"VEZODUZA_extracted/", "VEZODUZA_extracted/ok\x7f.txt", "e.LNK"}));
}

}  // namespace
