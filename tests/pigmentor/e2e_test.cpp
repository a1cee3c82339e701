// End-to-end: the built Pigmentor in a temporary folder, checked by what
// it prints, its exit status and the files it leaves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "test_support.h"
#include "test_util.h"

namespace pigmentor {
namespace {

namespace fs = std::filesystem;
using grim::test::list_tree;
using grim::test::read_file;
using grim::test::run_program;
using grim::test::TempDir;
using grim::test::write_file;
using test::Bytes;

// The banner goes to standard output even when the run ends in an error, so it begins the expected
// output of each check here.
const std::string kBanner = "\tGrimspire SSH to TGA image converter by Brannoxvel\n\n";
// Printed after the last file whether or not the files converted, and absent when the command line
// itself is refused.
const std::string kClosing = "\nConversion complete!\n";

// Runs the built executable against the temporary folder, so the tests can pass relative names and
// expect them unchanged in the messages.
grim::test::RunResult run(const TempDir& dir, const std::vector<std::string>& args) {
  return run_program(PIGMENTOR_EXE, args, dir.path());
}

// 12 x 10 pixels of one byte each make 120 bytes of image data, the number the truncation message
// further down reports.
Bytes letter_8bit() { return fixture::make_ssh(fixture::ssh_8bit(fixture::f_picture(12, 10))); }
Bytes painted_32bit() { return fixture::make_ssh(fixture::ssh_32bit(fixture::painted_picture(16, 12, 2, true))); }

TEST(PigmentorRun, NoArgumentsPrintsTheUsage) {
  TempDir dir;
  const auto r = run(dir, {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kBanner);
  // Searching backwards from position 0 can match at the very start alone, so this is a prefix
  // test; the rest of the long usage text is sampled in the middle and at its end.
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
  // A lone option gets the message about the missing file, while an unknown option followed by a
  // file gets the unsupported one. The bare dash and the 400 letters try a very short and a very
  // long option.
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
    // The input must be the sole file left: a refused command line may not create wall.tga, even
    // though a convertible file was named.
    EXPECT_EQ(list_tree(dir.path()), std::vector<std::string>{"wall.ssh"}) << c.args[0];
  }
}

TEST(PigmentorRun, ConvertsEachFileInTheChosenMode) {
  // The empty list stands for a run without an option, which must behave like -out_shrink. The
  // mixed spellings check that the case of an option's letters does not matter.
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
    const auto r = run(dir, args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kBanner + "Converting wall.ssh...done\nConverting sky.SSH...done\n" + kClosing);
    EXPECT_EQ(r.err, "");
    // The extension is replaced whatever its case, and the new one is in lower case: sky.SSH gives
    // sky.tga.
    EXPECT_EQ(list_tree(dir.path()), (std::vector<std::string>{"sky.SSH", "sky.tga", "wall.ssh", "wall.tga"}));
    // The same bytes as one run of the converter in memory (the work area
    // carries over from the first image to the second).
    TgaWorkArea work;
    // These two conversions must stay in the order of the command line, because the second starts
    // from the work area the first one leaves behind.
    EXPECT_EQ(read_file(dir / "wall.tga"), test::convert(letter_8bit(), mode, work));
    EXPECT_EQ(read_file(dir / "sky.tga"), test::convert(painted_32bit(), mode, work));
  }
}

TEST(PigmentorRun, OnlyTheFirstArgumentIsAnOptionAndFailedFilesGetNoDone) {
  TempDir dir;
  write_file(dir / "a.ssh", letter_8bit());
  write_file(dir / "bad.ssh", std::string("shps and nothing else"));
  // After a.ssh has been taken as a file, -out_asis is just another file name, and one that does
  // not exist. The run goes on past both failures and converts a.ssh a second time.
  const auto r = run(dir, {"a.ssh", "-out_asis", "bad.ssh", "a.ssh"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner + "Converting a.ssh...done\nConverting a.ssh...done\n" + kClosing);
  EXPECT_EQ(r.err, "Couldn't open -out_asis: No such file or directory\nbad.ssh isn't a valid SSH file\n");
  // The file holds the result of the second conversion, yet must equal one made with a fresh work
  // area and in the default mode, which shows that the stray option had no effect.
  EXPECT_EQ(read_file(dir / "a.tga"), test::convert(letter_8bit(), OutputMode::Shrink));
}

TEST(PigmentorRun, AllFilesFailingStillEndsWithStatusZero) {
  TempDir dir;
  // A folder with the right extension exists but cannot be read as a file, so it fails with a
  // different system message than the missing name.
  fs::create_directory(dir / "folder.ssh");
  const auto r = run(dir, {"-out_asis", "missing.ssh", "folder.ssh"});
  // Status 1 is for errors in the command line; failures of single files are reported on standard
  // error and leave the status at 0.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner + kClosing);
  EXPECT_EQ(r.err, "Couldn't open missing.ssh: No such file or directory\nCouldn't open folder.ssh: Is a directory\n");
}

TEST(PigmentorRun, ReaderMessagesForDamagedFiles) {
  TempDir dir;
  Bytes cut = letter_8bit();
  // The image data starts at offset 48 and needs 120 bytes, so a whole file reaches at least 168;
  // cutting at 100 leaves 52 bytes of pixels.
  cut.resize(100);
  write_file(dir / "cut.ssh", cut);
  fixture::SshFile two = fixture::ssh_8bit(fixture::f_picture(12, 10));
  // Raises just the count in the header. That is worth a warning, not a refusal, so two.ssh is
  // still converted.
  two.imageCount = 2;
  write_file(dir / "two.ssh", fixture::make_ssh(two));
  const auto r = run(dir, {"cut.ssh", "two.ssh"});
  EXPECT_EQ(r.exit_code, 0);
  // No "Converting cut.ssh..." appears, since that line is printed after the file has been read
  // successfully.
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
  // A path longer than 260 characters.
  const std::string deep = std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(100, 'f');
  fs::create_directories(dir / deep);
  // These names try how the output name is formed: a dot in a folder name is no extension, a name
  // without one gains .tga, and of a.b.ssh just the last part is replaced.
  for (const char* name : {"tex/wall.SSH", "dir.x/wall", "x", "a.b.ssh"}) write_file(dir / name, letter_8bit());
  write_file(dir / (deep + "/deep.ssh"), letter_8bit());
  // The old file must be replaced as a whole, as the comparison below covers the complete
  // contents.
  write_file(dir / "x.tga", std::string("old contents"));
  const auto r = run(dir, {"tex/wall.SSH", "dir.x/wall", "x", "a.b.ssh", deep + "/deep.ssh"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  const Bytes expected = test::convert(letter_8bit(), OutputMode::Shrink);
  for (const std::string& name : std::vector<std::string>{"tex/wall.tga", "dir.x/wall.tga", "x.tga", "a.b.tga", deep + "/deep.tga"})
    EXPECT_EQ(read_file(dir / name), expected) << name;
}

TEST(PigmentorRun, NeverWritesOverItsInput) {
  TempDir dir;
  const Bytes input = letter_8bit();
  write_file(dir / "wall.tga", input);
  fs::create_directories(dir / "sub");
  // The link's target is relative to sub, so it leads back to the wall.tga above. Together with
  // ./wall.tga this shows that the same file is recognised under another spelling or through a
  // link, not by comparing names.
  ASSERT_EQ(symlink("../wall.tga", (dir / "sub" / "link.tga").c_str()), 0);
  write_file(dir / "good.ssh", input);
  const auto r = run(dir, {"wall.tga", "./wall.tga", "sub/link.tga", "good.ssh"});
  EXPECT_EQ(r.exit_code, 0);
  // A refused output leaves its line without "done" and without a line break, so the next message
  // follows directly; the error text therefore begins with its own line break.
  EXPECT_EQ(r.out, kBanner + "Converting wall.tga...Converting ./wall.tga...Converting sub/link.tga...Converting "
                             "good.ssh...done\n" + kClosing);
  EXPECT_EQ(r.err,
            "\n\tCouldn't create file wall.tga: it is the input file itself\n"
            "\n\tCouldn't create file ./wall.tga: it is the input file itself\n"
            "\n\tCouldn't create file sub/link.tga: it is the input file itself\n");
  EXPECT_EQ(read_file(dir / "wall.tga"), input);
}

TEST(PigmentorRun, CreateAndWriteFailuresNameTheFileAndGiveNoDone) {
  TempDir dir;
  for (const char* name : {"full.ssh", "folder.ssh", "good.ssh"}) write_file(dir / name, painted_32bit());
  // On Linux /dev/full can be opened but fails each write with "no space left", which reaches the
  // write error without filling a disk.
  ASSERT_EQ(symlink("/dev/full", (dir / "full.tga").c_str()), 0);
  // A folder in the place of the output makes the creation itself fail, before anything is
  // written.
  fs::create_directory(dir / "folder.tga");
  const auto r = run(dir, {"full.ssh", "folder.ssh", "good.ssh"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner + "Converting full.ssh...Converting folder.ssh...Converting good.ssh...done\n" + kClosing);
  EXPECT_EQ(r.err,
            "\n\tCouldn't write file full.tga: No space left on device\n"
            "\n\tCouldn't create file folder.tga: Is a directory\n");
  EXPECT_EQ(read_file(dir / "good.tga"), test::convert(painted_32bit(), OutputMode::Shrink));
}

}  // namespace
}  // namespace pigmentor
