// End-to-end: the built Pigmentor in a temporary folder, checked by what
// it prints, its exit status and the files it leaves: after every run,
// nothing on disk is new or changed but the outputs it was meant to write.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e_run.h"
#include "test_support.h"
#include "test_util.h"

namespace pigmentor {
namespace {

using grim::test::list_tree;
using grim::test::read_file;
using grim::test::TempDir;
using grim::test::write_file;
using test::Bytes;
using test::kBanner;
using test::kClosing;
using test::letter_8bit;
using test::painted_32bit;
using test::run;
namespace fs = std::filesystem;

TEST(PigmentorRun, NoArgumentsPrintsTheUsage) {
  TempDir dir;
  const auto r = run(dir, {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err.rfind("Usage: Pigmentor.exe <option> <file1> <file2> ... <fileN>\nwhere <option>", 0), 0u);
  EXPECT_NE(r.err.find("\n-out_truecolor_upsideDown\n\tConvert paletted images to truecolor, then switch the\n"),
            std::string::npos);
  EXPECT_TRUE(r.err.ends_with("(good job, Halvard.)\n\nIf no option is specified, -out_shrink will be used by default.\n"));
}

TEST(PigmentorRun, CommandLineErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string unsupported =
      "The option you specified is unsupported.\nInvoke this exe without any parameters to see a list of available "
      "options.\n";
  const Case cases[] = {
      {{"-out_asis"}, "You need to specify at least one file after the option!\n"},
      {{"-OUT_SHRINK"}, "You need to specify at least one file after the option!\n"},
      {{"-", "wall.ssh"}, unsupported},
      {{"-out_rle", "wall.ssh"}, unsupported},
      {{"-" + std::string(400, 'o'), "wall.ssh"}, unsupported},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / "wall.ssh", letter_8bit());
    const auto r = run(dir, c.args);
    EXPECT_EQ(r.exit_code, 1) << c.args[0];
    EXPECT_EQ(r.out, kBanner) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(list_tree(dir.path()), std::vector<std::string>{"wall.ssh"}) << c.args[0];
  }
}

TEST(PigmentorRun, ConvertsEachFileInTheChosenMode) {
  const std::pair<std::vector<std::string>, OutputMode> cases[] = {
      {{}, OutputMode::Shrink},
      {{"-out_shrink"}, OutputMode::Shrink},
      {{"-OUT_AsIs"}, OutputMode::AsIs},
      {{"-out_TrueColor_UpsideDown"}, OutputMode::TruecolorUpsideDown},
  };
  for (const auto& [option, mode] : cases) {
    TempDir dir;
    write_file(dir / "wall.ssh", letter_8bit());
    write_file(dir / "sky.SSH", painted_32bit());
    std::vector<std::string> args = option;
    args.insert(args.end(), {"wall.ssh", "sky.SSH"});
    const auto r = run(dir, args, {"sky.tga", "wall.tga"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kBanner + "Converting wall.ssh...done\nConverting sky.SSH...done\n" + kClosing);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(list_tree(dir.path()), (std::vector<std::string>{"sky.SSH", "sky.tga", "wall.ssh", "wall.tga"}));
    // The same bytes as one run of the converter in memory (the work area
    // carries over from the first image to the second).
    TgaWorkArea work;
    EXPECT_EQ(read_file(dir / "wall.tga"), test::convert(letter_8bit(), mode, work));
    EXPECT_EQ(read_file(dir / "sky.tga"), test::convert(painted_32bit(), mode, work));
  }
}

TEST(PigmentorRun, OnlyTheFirstArgumentIsAnOptionAndFailedFilesGetNoDone) {
  TempDir dir;
  write_file(dir / "a.ssh", letter_8bit());
  write_file(dir / "bad.ssh", std::string("shps and nothing else"));
  const auto r = run(dir, {"a.ssh", "-out_asis", "bad.ssh", "a.ssh"}, {"a.tga"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner + "Converting a.ssh...done\nConverting a.ssh...done\n" + kClosing);
  EXPECT_EQ(r.err, "Couldn't open -out_asis: No such file or directory\nbad.ssh isn't a valid SSH file\n");
  EXPECT_EQ(read_file(dir / "a.tga"), test::convert(letter_8bit(), OutputMode::Shrink));
}

TEST(PigmentorRun, AllFilesFailingStillEndsWithStatusZero) {
  TempDir dir;
  fs::create_directory(dir / "folder.ssh");
  const auto r = run(dir, {"-out_asis", "missing.ssh", "folder.ssh"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner + kClosing);
  EXPECT_EQ(r.err, "Couldn't open missing.ssh: No such file or directory\nCouldn't open folder.ssh: Is a directory\n");
}

#if !defined(_WIN32)
// A FIFO (with or without a writer), a socket or a device is refused at once
// and the run goes on with the next file.
TEST(PigmentorRun, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
  TempDir dir;
  const grim::test::NonRegularInputs inputs(dir.path(), ".ssh");
  write_file(dir / "letter.ssh", letter_8bit());
  std::vector<std::string> args = inputs.names;
  args.push_back("letter.ssh");
  const auto r = run(dir, args, {"letter.tga"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner + "Converting letter.ssh...done\n" + kClosing);
  std::string refusals;
  for (const std::string& name : inputs.names) refusals += "Couldn't open " + name + ": not a regular file\n";
  EXPECT_EQ(r.err, refusals);
}
#endif

TEST(PigmentorRun, ReaderMessagesForDamagedFiles) {
  TempDir dir;
  Bytes cut = letter_8bit();
  cut.resize(100);
  write_file(dir / "cut.ssh", cut);
  fixtures::SshFile two = fixtures::ssh_8bit(fixtures::f_picture(12, 10));
  two.imageCount = 2;
  write_file(dir / "two.ssh", fixtures::make_ssh(two));
  const auto r = run(dir, {"cut.ssh", "two.ssh"}, {"two.tga"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner + "Converting two.ssh...done\n" + kClosing);
  EXPECT_EQ(r.err,
            "cut.ssh is truncated: the image data needs 120 bytes from offset 48, the file holds 100\n"
            "Warning: two.ssh contains more than one image (2 images reported in the header)\n");
  EXPECT_EQ(list_tree(dir.path()), (std::vector<std::string>{"cut.ssh", "two.ssh", "two.tga"}));
}

TEST(PigmentorRun, OutputLiesBesideTheInputAndReplacesAnOldFile) {
  TempDir dir;
  fs::create_directories(dir / "tex");
  fs::create_directories(dir / "dir.x");
  std::vector<std::string> inputs = {"tex/wall.SSH", "dir.x/wall", "x", "a.b.ssh"};
  std::vector<std::string> outputs = {"tex/wall.tga", "dir.x/wall.tga", "x.tga", "a.b.tga"};
  for (const std::string& name : inputs) write_file(dir / name, letter_8bit());
#if !defined(_WIN32)  // Windows takes such paths only with its long-path setting (tests/windows)
  // A path longer than 260 characters.
  const std::string deep = std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(100, 'f');
  fs::create_directories(dir / deep);
  write_file(dir / (deep + "/deep.ssh"), letter_8bit());
  inputs.push_back(deep + "/deep.ssh");
  outputs.push_back(deep + "/deep.tga");
#endif
  write_file(dir / "x.tga", std::string("old contents"));
  const auto r = run(dir, inputs, outputs);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  const Bytes expected = test::convert(letter_8bit(), OutputMode::Shrink);
  for (const std::string& name : outputs) EXPECT_EQ(read_file(dir / name), expected) << name;
}

TEST(PigmentorRun, NeverWritesOverItsInput) {
  TempDir dir;
  const Bytes input = letter_8bit();
  write_file(dir / "wall.tga", input);
  write_file(dir / "good.ssh", input);
  std::vector<std::string> args = {"wall.tga", "./wall.tga"};
  std::string out = kBanner + "Converting wall.tga...Converting ./wall.tga...";
  std::string err =
      "\n\tCouldn't create file wall.tga: it is the input file itself\n"
      "\n\tCouldn't create file ./wall.tga: it is the input file itself\n";
#if !defined(_WIN32)  // symbolic links need privileges on Windows
  fs::create_directories(dir / "sub");
  fs::create_symlink("../wall.tga", dir / "sub" / "link.tga");
  args.push_back("sub/link.tga");
  out += "Converting sub/link.tga...";
  err += "\n\tCouldn't create file sub/link.tga: it is the input file itself\n";
#endif
  args.push_back("good.ssh");
  const auto r = run(dir, args, {"good.tga"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, out + "Converting good.ssh...done\n" + kClosing);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(read_file(dir / "wall.tga"), input);
}

#if !defined(_WIN32)  // file size limits are a POSIX facility, set here through the shell
// A write that fails: the shell limits the size of the files the program
// writes to 512 bytes (ignoring the signal that the limit raises), so that a
// larger output fails as on a full disk.
TEST(PigmentorRun, CreateAndWriteFailuresNameTheFileAndGiveNoDone) {
  TempDir dir;
  for (const char* name : {"full.ssh", "folder.ssh"}) write_file(dir / name, painted_32bit());
  write_file(dir / "good.ssh", letter_8bit());
  ASSERT_GT(test::convert(painted_32bit(), OutputMode::Shrink).size(), 512u);
  ASSERT_LT(test::convert(letter_8bit(), OutputMode::Shrink).size(), 512u);
  fs::create_directory(dir / "folder.tga");
  const auto r = run(dir,
                     {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", GRIM_PROGRAM_PATH, "full.ssh",
                      "folder.ssh", "good.ssh"},
                     {"full.tga", "good.tga"}, {}, "/bin/sh");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner + "Converting full.ssh...Converting folder.ssh...Converting good.ssh...done\n" + kClosing);
  EXPECT_EQ(r.err,
            "\n\tCouldn't write file full.tga: File too large\n"
            "\n\tCouldn't create file folder.tga: Is a directory\n");
  EXPECT_EQ(read_file(dir / "good.tga"), test::convert(letter_8bit(), OutputMode::Shrink));
  EXPECT_LE(fs::file_size(dir / "full.tga"), 512u) << "the part written stays";
}
#endif

// Standard output is buffered when it is no terminal and standard error is
// not; a log of both must still read in the order things happened: a
// reader's message after the banner, a create failure after its progress
// line.
TEST(PigmentorRun, MessagesStandInProgramOrderInOneStream) {
  TempDir dir;
  write_file(dir / "a.ssh", letter_8bit());
  write_file(dir / "good.ssh", letter_8bit());
  fs::create_directory(dir / "a.tga");
  const std::string expected = kBanner +
                               "Couldn't open missing.ssh: No such file or directory\n"
                               "Converting a.ssh...\n\tCouldn't create file a.tga: Is a directory\n"
                               "Converting good.ssh...done\n" +
                               kClosing;
  const std::vector<std::string> args = {"missing.ssh", "a.ssh", "good.ssh"};
  grim::test::RunOptions merged;
  merged.merge_streams = true;
  const auto r = run(dir, args, {"good.tga"}, merged);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.both, expected);
#if !defined(_WIN32)  // the pipe is made by a POSIX shell
  fs::remove(dir / "good.tga");
  std::vector<std::string> piped = {"-c", "\"$0\" \"$@\" 2>&1 | cat", GRIM_PROGRAM_PATH};
  piped.insert(piped.end(), args.begin(), args.end());
  const auto p = run(dir, piped, {"good.tga"}, {}, "/bin/sh");
  EXPECT_EQ(p.exit_code, 0);
  EXPECT_EQ(p.out, expected);
  EXPECT_EQ(p.err, "");
#endif
}

}  // namespace
}  // namespace pigmentor
