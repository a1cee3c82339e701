// grimkit extract as a user runs it, on a real disk: -C made with its
// parents, -C through a link (followed, as the user's own path), links and
// other objects below it (never followed), inputs that are never outputs,
// -v and -q, and the same files for every number of jobs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "platform/output_tree.h"
#include "sdt_fixtures.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using unbaler::fixtures::build_archive;
using unbaler::fixtures::bytes_of;
using unbaler::fixtures::FixtureFolder;
using unbaler::fixtures::stored_file;
using grim::test::read_file;
using grim::test::TempDir;
using grim::test::write_file;

grim::test::RunResult grimkit(const std::vector<std::string>& args, const fs::path& cwd) {
  return grim::test::run_program(GRIM_PROGRAM_PATH, args, cwd);
}

// DATA.LNK: top.txt, maps/level.map, snd/V.SDT (a bank of two sounds).
grim::test::Bytes data_archive() {
  soundsift::fixtures::BankPlan plan;
  plan.entries.push_back({.name = "HELLO", .formatCode = soundsift::fixtures::kMp2,
                          .data = soundsift::fixtures::silent_mp2_frames(1)});
  FixtureFolder root;
  root.files = {stored_file("top.txt", bytes_of("top"))};
  root.folders = {FixtureFolder{"maps", {stored_file("level.map", bytes_of("level"))}, {}},
                  FixtureFolder{"snd", {stored_file("V.SDT", soundsift::fixtures::build_bank(plan).bytes)}, {}}};
  return build_archive(root);
}

TEST(ExtractProgram, DirectoryIsMadeWithItsParentsAndVerboseNamesEveryFile) {
  TempDir dir;
  write_file(dir / "DATA.LNK", data_archive());
  const auto run = grimkit({"x", "--deep", "-v", "-C", "out/a/b", "DATA.LNK"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "out/a/b/DATA/top.txt\nout/a/b/DATA/maps/level.map\nout/a/b/DATA/snd/V/HELLO.mp2\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(grim::test::list_tree(dir / "out"),
            (std::vector<std::string>{"a/", "a/b/", "a/b/DATA/", "a/b/DATA/maps/", "a/b/DATA/maps/level.map",
                                      "a/b/DATA/snd/", "a/b/DATA/snd/V/", "a/b/DATA/snd/V/HELLO.mp2",
                                      "a/b/DATA/top.txt"}));
  EXPECT_EQ(read_file(dir / "out/a/b/DATA/top.txt"), bytes_of("top"));
}

TEST(ExtractProgram, SameFilesForOneJobAndMany) {
  TempDir dir;
  write_file(dir / "DATA.LNK", data_archive());
  for (const char* jobs : {"1", "2", "32"}) {
    const auto run = grimkit({"x", "--deep", "-j", jobs, "-C", std::string("j") + jobs, "DATA.LNK"}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
  }
  EXPECT_EQ(grim::test::list_tree(dir / "j1"), grim::test::list_tree(dir / "j32"));
  EXPECT_EQ(grim::test::list_tree(dir / "j1"), grim::test::list_tree(dir / "j2"));
  EXPECT_EQ(read_file(dir / "j32/DATA/snd/V/HELLO.mp2"), read_file(dir / "j1/DATA/snd/V/HELLO.mp2"));
}

TEST(ExtractProgram, AnInputIsNeverAnOutput) {
  TempDir dir;
  fs::create_directories(dir / "out/top");
  const grim::test::Bytes archive = data_archive();
  write_file(dir / "out/top/top.txt", archive);  // the archive lies where its first file goes
  const auto run = grimkit({"x", "-C", "out", "out/top/top.txt"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, std::string("grimkit: out/top/top.txt: ") + grim::kInputRefusalText + "\n");
  EXPECT_EQ(read_file(dir / "out/top/top.txt"), archive);
  EXPECT_EQ(read_file(dir / "out/top/maps/level.map"), bytes_of("level"));
}

#if !defined(_WIN32)
// -C names the user's own path: a link there is followed, as tar -C
// follows it. Below it nothing is followed: a link at an output name is
// replaced, a link on the way to one is refused, and what they point at is
// left as it was.
TEST(ExtractProgram, LinksInTheUsersPathAreFollowedLinksBelowItNever) {
  TempDir dir;
  write_file(dir / "DATA.LNK", data_archive());
  fs::create_directories(dir / "real/DATA");
  fs::create_directories(dir / "victim");
  write_file(dir / "victim/top.txt", std::string("victim's"));
  fs::create_directory_symlink("real", dir / "link");
  fs::create_symlink(dir / "victim/top.txt", dir / "real/DATA/top.txt");  // at an output name
  fs::create_directory_symlink(dir / "victim", dir / "real/DATA/maps");   // on the way to one

  const auto run = grimkit({"x", "-C", "link", "DATA.LNK"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, std::string("grimkit: link/DATA/maps: ") + grim::kSymbolicLinkText + "\n");
  EXPECT_FALSE(fs::is_symlink(dir / "real/DATA/top.txt"));
  EXPECT_EQ(read_file(dir / "real/DATA/top.txt"), bytes_of("top"));
  EXPECT_TRUE(fs::is_regular_file(dir / "real/DATA/snd/V.SDT"));
  EXPECT_TRUE(fs::is_symlink(dir / "real/DATA/maps"));
  EXPECT_EQ(grim::test::list_tree(dir / "victim"), (std::vector<std::string>{"top.txt"}));
  EXPECT_EQ(read_file(dir / "victim/top.txt"), bytes_of("victim's"));
}
#endif

// An include that took no entry is told after the files of the others are
// written; the status says it.
TEST(ExtractProgram, AnIncludeThatTookNothingIsTold) {
  TempDir dir;
  write_file(dir / "DATA.LNK", data_archive());
  const auto run = grimkit({"x", "-v", "-C", "out", "-i", "*.map", "-i", "nothing", "-i", "snd/", "DATA.LNK"},
                           dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "out/DATA/maps/level.map\nout/DATA/snd/V.SDT\n");
  EXPECT_EQ(run.err, "grimkit: nothing: no entry matched\n");
}

TEST(ExtractProgram, QuietAndNoTerminalMeanNoProgressLine) {
  TempDir dir;
  write_file(dir / "DATA.LNK", data_archive());
  // Standard error is a file here, never a terminal: no progress line either way.
  for (const char* quiet : {"-q", "--deep"}) {
    const auto run = grimkit({"x", quiet, "DATA.LNK"}, dir.path());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out + run.err, "");
  }
}

}  // namespace
