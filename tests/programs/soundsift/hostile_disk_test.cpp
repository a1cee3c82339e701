// The built program on a hostile disk and terminal: a write that fails,
// closed or failing standard streams, names that carry control bytes. After
// each run the test checks what lies outside the bank's output folder:
// nothing new, nothing changed. Links, FIFOs and devices planted at output
// names are rows of the hostile table (tests/hostile).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "program_run.h"

#if !defined(_WIN32)
// Closed descriptors, /dev/full and file size limits are POSIX objects and
// settings.
#include <sys/stat.h>

#include "tree_state.h"

namespace soundsift {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::Entry;
using fixtures::Layout;
using grim::test::Descriptor;
using grim::test::read_file;
using grim::test::RunOptions;
using grim::test::RunResult;
using grim::test::run_program;
using grim::test::TempDir;
using grim::test::tree_state;
using grim::test::write_file;
using program::run_soundsift;
using program::write_bank;

const std::string& kBanner = program::kBannerLine;

const std::vector<Entry> kVoice = {
    {.name = "BOOM.VAG", .formatCode = fixtures::kVag, .sampleRate = 22050, .data = fixtures::patterned(400, 1)},
    {.name = "HELLO", .formatCode = fixtures::kVag, .sampleRate = 44100, .data = fixtures::patterned(90, 2)},
    {.name = "THEME", .formatCode = fixtures::kMp2, .sampleRate = 48000, .data = fixtures::patterned(250, 3)},
};

// A regular file of its own: not a link, no other names.
bool is_own_regular_file(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
}

// A folder with outside/victim.txt and outside/dir/ beside work/VOICE.SDT,
// whose output folder work/VOICE_extracted/ exists.
struct Playground {
  TempDir dir;
  fs::path work = dir / "work";
  fs::path output = work / "VOICE_extracted";
  Playground() {
    fs::create_directories(dir / "outside/dir");
    write_file(dir / "outside/victim.txt", std::string("unmodified"));
    fs::create_directories(output);
    write_bank(work / "VOICE.SDT", {.layout = Layout::InlineHeaders, .entries = kVoice, .reversed = true});
  }
};

void expect_voice_files(const fs::path& folder) {
  for (const Entry& entry : kVoice) {
    const fs::path file = folder / fixtures::expected_file_name(entry);
    EXPECT_TRUE(is_own_regular_file(file)) << file;
    EXPECT_EQ(read_file(file), fixtures::expected_file(entry)) << file;
  }
  EXPECT_EQ(grim::test::list_tree(folder), (std::vector<std::string>{"BOOM.vag", "HELLO.vag", "THEME.mp2"}));
}

TEST(SoundsiftHostileDisk, WriteErrorOnDiskIsReportedAndTheBankEndsWithoutDone) {
  // A file size limit of 512 bytes (with its signal ignored) makes the first
  // write past it fail with "File too large".
  Playground p;
  write_bank(p.work / "full.SDT", {.entries = {{.name = "A", .formatCode = fixtures::kVag, .data = fixtures::patterned(1000, 8)},
                                               {.name = "B", .formatCode = fixtures::kVag, .data = fixtures::patterned(10, 9)}}});
  write_bank(p.work / "next.SDT", {.entries = {{.name = "C", .formatCode = fixtures::kMp2, .data = fixtures::patterned(10, 1)}}});
  const std::vector<fs::path> outputs = {p.work / "full_extracted", p.work / "next_extracted"};
  const auto before = tree_state(p.dir.path(), outputs);
  const RunResult run = run_program(
      "/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 1 && exec \"$0\" \"$@\"", GRIM_PROGRAM_PATH, "full.SDT", "next.SDT"},
      p.work);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kBanner + "Extracting full.SDT...Extracting next.SDT...done\n");
  EXPECT_EQ(run.err, "\n\tCouldn't write file full_extracted/A.vag: File too large\n");
  EXPECT_FALSE(fs::exists(p.work / "full_extracted/B.vag"));
  EXPECT_TRUE(fs::exists(p.work / "next_extracted/C.mp2"));
  EXPECT_EQ(tree_state(p.dir.path(), outputs), before);
}

// A bank whose second entry has an unknown format, then a good bank: a
// message on standard error after files have been made.
struct ErrorRun {
  Playground p;
  std::vector<Entry> bad = {{.name = "GOOD", .formatCode = fixtures::kVag, .data = fixtures::patterned(300, 1)},
                            {.name = "ODD", .formatCode = 0x0010, .data = fixtures::patterned(20, 2)}};
  ErrorRun() { write_bank(p.work / "BAD.SDT", {.entries = bad}); }
  void expect_files() const {
    EXPECT_EQ(grim::test::list_tree(p.work / "BAD_extracted"), std::vector<std::string>{"GOOD.vag"});
    EXPECT_EQ(read_file(p.work / "BAD_extracted/GOOD.vag"), fixtures::expected_file(bad[0]));
    expect_voice_files(p.output);
  }
};

TEST(SoundsiftHostileDisk, ClosedStandardStreamsNeverLandInASoundFile) {
  struct Case {
    const char* what;
    RunOptions options;
    int status;
    std::string out;
    std::string err;
  };
  const std::string progress = kBanner + "Extracting BAD.SDT...Extracting VOICE.SDT...done\n";
  const std::string message = "\n\tUnknown sound format for entry ODD (field value: 0x0010)\n";
  // Words for a closed standard output are lost: that is a failed write to it.
  const std::string lost = "Couldn't write to standard output: Bad file descriptor\n";
  const Case cases[] = {
      {"2>&-", {.err = Descriptor::closed}, 0, progress, ""},
      {"<&- 2>&-", {.in = Descriptor::closed, .err = Descriptor::closed}, 0, progress, ""},
      {">&-", {.out = Descriptor::closed}, 1, "", message + lost},
      {"<&- >&- 2>&-", {.in = Descriptor::closed, .out = Descriptor::closed, .err = Descriptor::closed}, 1, "", ""},
  };
  for (const Case& c : cases) {
    ErrorRun r;
    const std::vector<fs::path> outputs = {r.p.output, r.p.work / "BAD_extracted"};
    const auto before = tree_state(r.p.dir.path(), outputs);
    const RunResult run = run_soundsift({"BAD.SDT", "VOICE.SDT"}, r.p.work, c.options);
    EXPECT_EQ(run.exit_code, c.status) << c.what;
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    r.expect_files();
    EXPECT_EQ(tree_state(r.p.dir.path(), outputs), before) << c.what;
  }
}

TEST(SoundsiftHostileDisk, StandardOutputThatFailsGivesAMessageAndStatusOne) {
  ErrorRun r;
  const RunResult run = run_soundsift({"BAD.SDT", "VOICE.SDT"}, r.p.work, {.out = Descriptor::full_device});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "\n\tUnknown sound format for entry ODD (field value: 0x0010)\n"
                     "Couldn't write to standard output: No space left on device\n");
  r.expect_files();

  // A run that would end with status 1 anyway says so once, too.
  TempDir empty;
  const RunResult usage = run_soundsift({}, empty.path(), {.out = Descriptor::full_device});
  EXPECT_EQ(usage.exit_code, 1);
  EXPECT_EQ(usage.err, "Usage: Soundsift.exe <file1.SDT> <file2.SDT> ... <fileN.SDT>Couldn't write to standard output: No space left on device\n");
}

TEST(SoundsiftHostileDisk, ControlBytesInNamesReachTheTerminalOnlyAsEscapes) {
  // Names that would retitle the terminal and clear the screen: the file keeps
  // the name's bytes, the messages show them as \xNN.
  Playground p;
  const std::string retitle = "\x1B]0;owned\x07";
  const std::string clear = "\x1B[2J\x1B[H\x7F";
  write_bank(p.work / "ESC.SDT", {.entries = {{.name = retitle, .formatCode = fixtures::kMp2, .data = fixtures::patterned(9, 1)},
                                              {.name = clear, .formatCode = 0x0BAD, .data = fixtures::patterned(3, 2)}}});
  fs::create_directory(p.work / "ESC_extracted");
  const auto before = tree_state(p.dir.path(), {p.work / "ESC_extracted"});
  const RunResult run = run_soundsift({"ESC.SDT"}, p.work, {.merge_streams = true});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.both, kBanner +
                          "Extracting ESC.SDT...\n\tUnknown sound format for entry \\x1B[2J\\x1B[H\\x7F "
                          "(field value: 0x0BAD)\n");
  EXPECT_EQ(grim::test::list_tree(p.work / "ESC_extracted"), std::vector<std::string>{retitle + ".mp2"});
  EXPECT_EQ(tree_state(p.dir.path(), {p.work / "ESC_extracted"}), before);
}

TEST(SoundsiftHostileDisk, ErrorsAndProgressReadInOrderThroughOnePipe) {
  ErrorRun r;
  // Standard output and standard error into one pipe, as "2>&1 | cat" makes it.
  const RunResult run = run_program("/bin/sh", {"-c", "\"$0\" \"$@\" 2>&1 | cat", GRIM_PROGRAM_PATH, "missing.SDT",
                                                "BAD.SDT", "VOICE.SDT"},
                                    r.p.work);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, kBanner +
                         "Couldn't open missing.SDT: No such file or directory\n"
                         "Extracting BAD.SDT...\n\tUnknown sound format for entry ODD (field value: 0x0010)\n"
                         "Extracting VOICE.SDT...done\n");
  r.expect_files();
}

}  // namespace
}  // namespace soundsift

#endif  // !defined(_WIN32)
