// What is already on disk cannot turn the program against the user: objects
// at output names are replaced, never written through; folders must be real
// folders; the archive is never overwritten, even through its own output
// tree; closed or failing standard streams neither leak messages into files
// nor hide failures. After every run, everything outside the output folder
// is exactly as it was.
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
// Symbolic links, hard links, FIFOs, closed descriptors and /dev/full are
// POSIX things (on Windows, links need a privilege or an NTFS volume).

// Objects at file names are replaced by new files; what they led to stays.
TEST(OutputSafety, ObjectsAtFileNamesAreReplacedNotWrittenThrough) {
  struct Case {
    const char* label;
    std::function<void(Workspace&)> plant;
  };
  const std::vector<Case> cases = {
      {"link to a file outside",
       [](Workspace& w) { fs::create_symlink("../../outside/victim.txt", w.out / "readme.txt"); }},
      {"dangling link", [](Workspace& w) { fs::create_symlink("../../outside/new.txt", w.out / "poem.txt"); }},
      {"link to a folder outside, at a file name",
       [](Workspace& w) { fs::create_symlink("../../outside/dir", w.out / "readme.txt"); }},
      {"hard link of a file outside", [](Workspace& w) { fs::create_hard_link(w.victim, w.out / "readme.txt"); }},
      {"link below a subfolder",
       [](Workspace& w) {
         fs::create_directories(w.out / "maps");
         fs::create_symlink("../../../outside/victim.txt", w.out / "maps/level1.map");
       }},
      {"FIFO", [](Workspace& w) { ASSERT_EQ(::mkfifo((w.out / "readme.txt").c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Workspace w;
    fs::create_directories(w.out);
    c.plant(w);
    const auto before = w.outside_now();

    // A program that opened the FIFO for writing would wait for a reader for
    // ever; after 20 s this one comes, so a regression fails instead of hanging.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!done) {
        const int fd = ::open((w.out / "readme.txt").c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
    });
    const auto start = std::chrono::steady_clock::now();
    const auto r = w.run();
    done = true;
    watchdog.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));

    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, kSuccess);
    EXPECT_EQ(r.err, "");
    expect_extracted_tree(w.out);
    EXPECT_EQ(w.outside_now(), before);
    EXPECT_FALSE(fs::exists(w.dir / "outside/new.txt"));
    EXPECT_EQ(fs::hard_link_count(w.victim), 1u);
    EXPECT_TRUE(fs::is_empty(w.dir / "outside/dir"));
  }
}

// A link at a folder name, at the output root or below it, is refused with
// status 1, and nothing is made through it.
TEST(OutputSafety, LinksAtFolderNamesAreRefused) {
  struct Case {
    const char* label;
    std::function<void(Workspace&)> plant;
    std::string message;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"the output root", [](Workspace& w) { fs::create_directory_symlink("../outside/dir", w.out); },
       "Couldn't create directory VEZODUZA_extracted/: it is a symbolic link, not a folder\n", kBanner},
      {"the output root, dangling", [](Workspace& w) { fs::create_directory_symlink("../outside/none", w.out); },
       "Couldn't create directory VEZODUZA_extracted/: it is a symbolic link, not a folder\n", kBanner},
      {"a subfolder",
       [](Workspace& w) {
         fs::create_directories(w.out);
         fs::create_directory_symlink("../../outside/dir", w.out / "maps");
       },
       "Couldn't create directory VEZODUZA_extracted/maps/: it is a symbolic link, not a folder\n",
       kBanner + "Extracting the archive...\n"},
      {"a file at a folder name",
       [](Workspace& w) {
         fs::create_directories(w.out);
         write_file(w.out / "maps", std::string("a file"));
       },
       "Couldn't create directory VEZODUZA_extracted/maps/: Not a directory\n",
       kBanner + "Extracting the archive...\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Workspace w;
    c.plant(w);
    const auto before = w.outside_now();
    const auto r = w.run();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(w.outside_now(), before);
    EXPECT_TRUE(fs::is_empty(w.dir / "outside/dir"));
    EXPECT_FALSE(fs::exists(w.dir / "outside/none"));
  }
}

// The archive reached through its own output tree: the run extracts into the
// folder beside the path given, where the archive itself lies under the name
// of one of its entries. It is refused, and the archive keeps every byte.
TEST(OutputSafety, TheArchiveIsNeverReplacedByItsOwnOutput) {
  FixtureFolder root = small_tree();
  root.files.insert(root.files.begin() + 1, stored_file("a.LNK", bytes_of("an entry named like the archive")));
  const Bytes archive = build_archive(root);
  const std::string message =
      "Couldn't create VEZODUZA_extracted/a.LNK: it is one of the files being read\n";
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    TempDir dir;
    fs::create_directories(dir / "VEZODUZA_extracted");
    write_file(dir / "VEZODUZA_extracted/a.LNK", archive);
    if (hard) {
      fs::create_hard_link(dir / "VEZODUZA_extracted/a.LNK", dir / "a.LNK");
    } else {
      fs::create_symlink("VEZODUZA_extracted/a.LNK", dir / "a.LNK");
    }
    const auto before = outside(dir.path(), "VEZODUZA_extracted");
    const auto r = unbaler({"a.LNK"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, kBanner + "Extracting the archive...\n");
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(read_file(dir / "VEZODUZA_extracted/a.LNK"), archive);
    EXPECT_EQ(read_file(dir / "VEZODUZA_extracted/readme.txt"), bytes_of("from the archive\n"));
    EXPECT_EQ(outside(dir.path(), "VEZODUZA_extracted"), before);
  }
}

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
