// The Unbaler program as a user runs it: command line, messages, exit
// status, and what it leaves on disk, hostile archives included.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace unbaler::fixtures;
using grim::test::list_tree;
using grim::test::read_file;
using grim::test::run_program;
using grim::test::TempDir;
using grim::test::write_file;

// Runs the real program on archives that the tests build byte by byte, then checks its exit code,
// the exact text of its streams and the tree left on disk. A test makes its own TempDir, writes
// the archive there with build_archive and starts the program through unbaler(). Messages are
// compared in full, so a changed word or line break in the program needs the same change here. The
// banner and progress lines are expected on standard output, warnings and errors on standard
// error.
const std::string kBanner = "\t\tGrimspire VEZODUZA extractor by Brannoxvel\n";
const std::string kUsage = "Usage: Unbaler.exe <VEZODUZA.LNK>\n";
// Built from kBanner, so it must stay below it: constants in one source file are initialized from
// top to bottom. The failing runs below expect a shorter form, the banner alone or the banner and
// the progress line, which shows how far the program got.
const std::string kSuccess = kBanner + "Extracting the archive...\nThe archive has been successfully extracted.\n";

// Archive paths in args are relative to cwd, and the program repeats them in its messages as they
// were given. That keeps the temporary folder's own path out of the expected texts.
grim::test::RunResult unbaler(const std::vector<std::string>& args, const fs::path& cwd,
                              const grim::test::RunOptions& options = {}) {
  return run_program(GRIM_PROGRAM_PATH, args, cwd, options);
}

TEST(Program, WrongNumberOfArguments) {
  TempDir dir;
  // No argument and two arguments are the counts on either side of the one the program takes.
  // Neither archive exists, yet the usage text is expected rather than an open error, so the count
  // is checked first.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"a.LNK", "b.LNK"}}) {
    const auto r = unbaler(args, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, kUsage);
  }
  EXPECT_TRUE(list_tree(dir.path()).empty());
}

TEST(Program, InputThatIsNotAnArchive) {
  TempDir dir;
  // Three ways to miss the first eight bytes, FKNL and four zeros: seven bytes are one too few,
  // the next file has a 1 right after the letters, and the last has other letters. Compare
  // DamagedHeaderMakesNoFolder, where those eight bytes are right and the message changes.
  write_file(dir / "short.LNK", Bytes({'F', 'K', 'N', 'L', 0, 0, 0}));
  write_file(dir / "nonzero.LNK", Bytes({'F', 'K', 'N', 'L', 1, 0, 0, 0, 0, 0, 0, 0}));
  write_file(dir / "other.LNK", std::string("PK\3\4 this is something else"));
  for (const char* name : {"short.LNK", "nonzero.LNK", "other.LNK"}) {
    const auto r = unbaler({name}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, std::string(name) + " doesn't appear to be Grimspire's VEZODUZA archive.\n");
  }
  const auto missing = unbaler({"missing.LNK"}, dir.path());
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "Couldn't open missing.LNK: No such file or directory\n");
  // The archive check comes before any output is made, so the folder still holds just the three
  // inputs.
  EXPECT_EQ(list_tree(dir.path()), (std::vector<std::string>{"nonzero.LNK", "other.LNK", "short.LNK"}));
}

#if !defined(_WIN32)
// A FIFO (with or without a writer), a socket or a device is refused at once,
// before anything waits on it or is made.
TEST(Program, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
  TempDir dir;
  const grim::test::NonRegularInputs inputs(dir.path(), ".LNK");
  // Taken after the inputs are made, so that they are part of the listing and a difference at the
  // end can come from the program alone.
  const std::vector<std::string> before = list_tree(dir.path());
  for (const std::string& name : inputs.names) {
    const auto r = unbaler({name}, dir.path());
    EXPECT_EQ(r.exit_code, 1) << name;
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, "Couldn't open " + name + ": not a regular file\n");
  }
  EXPECT_EQ(list_tree(dir.path()), before);
}
#endif

// Paths relative to the folder that holds the archive, with a slash after each folder. Keep the
// entries sorted, because they are compared with list_tree as they stand. The empty folder and
// empty.dat are listed too: entries without content must still be made.
const std::vector<std::string> kSampleTree = {
    "VEZODUZA_extracted/",
    "VEZODUZA_extracted/empty/",
    "VEZODUZA_extracted/maps/",
    "VEZODUZA_extracted/maps/deeper/",
    "VEZODUZA_extracted/maps/deeper/empty.dat",
    "VEZODUZA_extracted/maps/deeper/pattern.bin",
    "VEZODUZA_extracted/maps/level1.map",
    "VEZODUZA_extracted/poem.txt",
    "VEZODUZA_extracted/readme.txt",
};

TEST(Program, ExtractsANestedArchiveBesideItself) {
  TempDir dir;
  fs::create_directories(dir / "games/data");
  write_file(dir / "games/data/sample.LNK", build_archive(sample_tree()));
  // The program runs two levels above the archive. The output is expected in games/data, so a
  // program that used its working folder instead would fail the tree comparison.
  const auto r = unbaler({"games/data/sample.LNK"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, kSuccess);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> expected = {"games/", "games/data/", "games/data/sample.LNK"};
  for (const auto& entry : kSampleTree) expected.push_back("games/data/" + entry);
  // Needed because the prefixed names sort between the others: games/data/VEZODUZA_extracted/
  // comes before games/data/sample.LNK, as capitals precede small letters.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list_tree(dir.path()), expected);
  const fs::path root = dir / "games/data/VEZODUZA_extracted";
  EXPECT_EQ(read_file(root / "readme.txt"), bytes_of("Sample archive for Unbaler.\n"));
  EXPECT_EQ(read_file(root / "maps/level1.map"), bytes_of("WALL WALL DOOR WALL\n"));
  EXPECT_TRUE(read_file(root / "maps/deeper/empty.dat").empty());
  EXPECT_EQ(read_file(root / "maps/deeper/pattern.bin").size(), 600u);
}

TEST(Program, ArchiveInTheCurrentFolderAndASecondRun) {
  TempDir dir;
  write_file(dir / "sample.LNK", build_archive(sample_tree()));
  // An assertion that stops the test, since everything after it works on the output of this first
  // run.
  ASSERT_EQ(unbaler({"sample.LNK"}, dir.path()).exit_code, 0);
  std::vector<std::string> expected = kSampleTree;
  // No sort is needed here: the small s comes after the capital V of every other entry.
  expected.push_back("sample.LNK");
  EXPECT_EQ(list_tree(dir.path()), expected);

  // A second run accepts the folders and replaces every file.
  const fs::path readme = dir / "VEZODUZA_extracted/readme.txt";
  // These 43 bytes replace the 28 of the extracted readme. If the second run wrote over the file
  // without cutting it to length, 15 old bytes would remain at the end and the comparison would
  // show them.
  write_file(readme, std::string("changed by the user, and longer than before"));
  const auto again = unbaler({"sample.LNK"}, dir.path());
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out, kSuccess);
  EXPECT_EQ(read_file(readme), bytes_of("Sample archive for Unbaler.\n"));
  EXPECT_EQ(list_tree(dir.path()), expected);
}

TEST(Program, EmptyRootMakesOnlyTheOutputRoot) {
  TempDir dir;
  write_file(dir / "empty.LNK", build_archive(FixtureFolder{}));
  const auto r = unbaler({"empty.LNK"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, kSuccess);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(list_tree(dir.path()), (std::vector<std::string>{"VEZODUZA_extracted/", "empty.LNK"}));
}

TEST(Program, MismatchWarningAndTheFileAnyway) {
  TempDir dir;
  // The stream takes 12 bytes: 5 of header, 1 + 4 for the run of abcd, and 1 + 1 for the stop
  // command with its e. The two added zeros make 14 stored bytes, hence 0x0E against 0x0C in the
  // warning.
  Bytes stream = RefpackWriter(5).run("abcd").stop("e").bytes();
  stream.insert(stream.end(), {0, 0});  // two bytes past the stop command
  FixtureFolder root;
  FixtureFolder sub;
  sub.name = "sub";
  sub.files.push_back({"odd.bin", stream, 5});
  root.folders.push_back(sub);
  write_file(dir / "w.LNK", build_archive(root));
  const auto r = unbaler({"w.LNK"}, dir.path());
  // A mismatch is a warning and not a failure: the status stays 0 and the success line is still
  // printed.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kSuccess);
  EXPECT_EQ(r.err,
            "\nWARNING: # of processed bytes mismatch for sub/odd.bin\n"
            "\tCompressed size reported in header:\t\t0x0000000E\n"
            "\tActual # of compressed bytes processed:\t\t0x0000000C\n"
            "\tUncompressed size reported in header:\t\t0x00000005\n"
            "\tUncompressed size reported in RefPack's header:\t0x00000005\n"
            "Saving it anyway (using size reported in RefPack's header)...\n\n");
  EXPECT_EQ(read_file(dir / "VEZODUZA_extracted/sub/odd.bin"), bytes_of("abcde"));
}

// Hostile names: the program refuses them, and the files outside the output
// root stay exactly as they were.
TEST(Program, NothingIsWrittenOutsideTheOutputRoot) {
  struct Case {
    const char* label;
    FixtureFolder root;
    // Just the quoted name as the program shows it; the loop adds the words around it.
    std::string message;
  };
  auto with_file = [](const std::string& name) {
    FixtureFolder root;
    root.files.push_back(stored_file(name, bytes_of("overwritten")));
    return root;
  };
  // The file inside has a plain name, so a refusal can come from the folder's name alone.
  auto with_folder = [](const std::string& name) {
    FixtureFolder root;
    FixtureFolder up;
    up.name = name;
    up.files.push_back(stored_file("victim.txt", bytes_of("overwritten")));
    root.folders.push_back(up);
    return root;
  };
  // Followed literally from work/VEZODUZA_extracted, "../victim.txt" and the folder ".." would hit
  // work/victim.txt, while "../.." would hit victim.txt one level higher. That is why the loop
  // plants a file at both places. The backslash and drive forms must be refused on every platform,
  // not just where they have a meaning.
  std::vector<Case> cases = {
      {"../ in a file name", with_file("../victim.txt"), "\"../victim.txt\""},
      {"..\\ in a file name", with_file("..\\victim.txt"), "\"..\\victim.txt\""},
      {"folder ..", with_folder(".."), "\"..\""},
      {"folder ../..", with_folder("../.."), "\"../..\""},
      {"absolute name", with_file("/tmp/grim-unbaler-escape.txt"), "\"/tmp/grim-unbaler-escape.txt\""},
      {"drive prefix", with_file("C:victim.txt"), "\"C:victim.txt\""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    fs::create_directories(dir / "work");
    write_file(dir / "victim.txt", std::string("original"));
    write_file(dir / "work/victim.txt", std::string("original"));
    // The archive sits one level down so that even "../.." ends inside the temporary folder, where
    // the checks below can see it.
    write_file(dir / "work/h.LNK", build_archive(c.root));
    const auto r = unbaler({"work/h.LNK"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, kBanner + "Extracting the archive...\n");
    EXPECT_EQ(r.err, "Refusing to extract " + c.message + ": it is not a plain file or folder name\n");
    EXPECT_EQ(read_file(dir / "victim.txt"), bytes_of("original"));
    EXPECT_EQ(read_file(dir / "work/victim.txt"), bytes_of("original"));
    // The output root is there but empty: names are refused after it has been made, and nothing is
    // written into it.
    EXPECT_EQ(list_tree(dir.path()), (std::vector<std::string>{"victim.txt", "work/", "work/VEZODUZA_extracted/",
                                                               "work/h.LNK", "work/victim.txt"}));
    // This path lies outside the temporary folder, so list_tree cannot show it and it needs a
    // check of its own.
    EXPECT_FALSE(fs::exists("/tmp/grim-unbaler-escape.txt"));
  }
}

TEST(Program, DamagedStreamLeavesAnEmptyFileAndStatusOne) {
  TempDir dir;
  FixtureFolder root;
  // The header announces 8 bytes, and 0xE0 copies the four letters that follow. Then the ten
  // stored bytes end without a stop command.
  root.files.push_back({"cut.bin", Bytes({0x10, 0xFB, 0, 0, 8, 0xE0, 'a', 'b', 'c', 'd'}), 8});
  root.files.push_back(stored_file("never.txt", bytes_of("not reached")));
  write_file(dir / "d.LNK", build_archive(root));
  const auto r = unbaler({"d.LNK"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "Damaged archive: the RefPack stream of cut.bin is damaged: it runs past its stored bytes without a "
            "stop command\n");
  // cut.bin exists because it is created before its stream proves damaged, and never.txt is
  // missing because the run ends at the first damaged entry.
  EXPECT_EQ(list_tree(dir.path()),
            (std::vector<std::string>{"VEZODUZA_extracted/", "VEZODUZA_extracted/cut.bin", "d.LNK"}));
  // Four letters could be unpacked before the damage, but none of them may reach the file.
  EXPECT_TRUE(read_file(dir / "VEZODUZA_extracted/cut.bin").empty());
}

TEST(Program, CreateAndWriteFailuresAreReported) {
  TempDir dir;
  write_file(dir / "sample.LNK", build_archive(sample_tree()));
  // A folder where a file goes: the file cannot be created.
  fs::create_directories(dir / "VEZODUZA_extracted/readme.txt");
  auto r = unbaler({"sample.LNK"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Couldn't create VEZODUZA_extracted/readme.txt: Is a directory\n");
  // Clears the way for the next case, which must get past readme.txt to reach the maps folder. The
  // failed run stopped before making maps, so a file can be put under that name now.
  fs::remove(dir / "VEZODUZA_extracted/readme.txt");

  // A file where a folder goes: only a real folder counts as there.
  write_file(dir / "VEZODUZA_extracted/maps", std::string("a file"));
  r = unbaler({"sample.LNK"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
#if defined(_WIN32)
  EXPECT_EQ(r.err.rfind("Couldn't create directory VEZODUZA_extracted/maps/: ", 0), 0u) << r.err;  // the system's words
#else
  EXPECT_EQ(r.err, "Couldn't create directory VEZODUZA_extracted/maps/: Not a directory\n");
#endif
  // The file in the way keeps its content: the program must not replace it with a folder.
  EXPECT_EQ(read_file(dir / "VEZODUZA_extracted/maps"), bytes_of("a file"));
  fs::remove(dir / "VEZODUZA_extracted/maps");

#if !defined(_WIN32)
  // File size limits and permissions are POSIX things.
  // A write that fails (past the file size limit, as on a full disk) is not reported as success.
  grim::test::RunOptions limited;
  // The 28 bytes of readme.txt fit within 100, so poem.txt is the file that fails.
  limited.file_size_limit = 100;
  r = unbaler({"sample.LNK"}, dir.path(), limited);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kBanner + "Extracting the archive...\n");
  EXPECT_EQ(r.err, "Couldn't write VEZODUZA_extracted/poem.txt: File too large\n");

  // A folder that cannot be made ends the run with status 1.
  TempDir other;
  fs::create_directories(other / "ro");
  write_file(other / "ro/sample.LNK", build_archive(sample_tree()));
  // Must come after the archive is written. Read and execute still let the program open the
  // archive, but without write permission no folder can be made beside it.
  fs::permissions(other / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  // The superuser is not held back by permission bits, so the folder would be made and the
  // expected error would not come.
  if (::geteuid() != 0) {
    r = unbaler({"ro/sample.LNK"}, other.path());
    EXPECT_EQ(r.exit_code, 1);
    // No progress line here, unlike the failed write above: the output root is made before that
    // line is printed.
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, "Couldn't create directory ro/VEZODUZA_extracted/: Permission denied\n");
  }
#endif
}

// Standard output and standard error into one file, as "> log 2>&1" makes
// them: every message stands where it happened, after the banner and after
// the progress line.
TEST(Program, MessagesStandInProgramOrderInOneStream) {
  TempDir dir;
  write_file(dir / "not.LNK", std::string("PK\3\4 something else"));
  FixtureFolder root;
  root.files.push_back(stored_file("fine.txt", bytes_of("fine")));
  root.files.push_back(stored_file("bad|name", bytes_of("x")));
  write_file(dir / "bad.LNK", build_archive(root));
  Bytes stream = RefpackWriter(5).run("abcd").stop("e").bytes();
  // One extra byte this time, so the warning reports 13 stored bytes, 0x0D, against 12 processed.
  stream.push_back(0);
  FixtureFolder warned;
  warned.files.push_back({"odd.bin", stream, 5});
  write_file(dir / "warn.LNK", build_archive(warned));

  grim::test::RunOptions merged;
  // With both streams in one place, text held back in a buffer would land after a later error
  // message. Separate captures, as used in the other tests, cannot show that.
  merged.merge_streams = true;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string both;
  };
  const std::vector<Case> cases = {
      {{}, 1, kBanner + kUsage},
      {{"missing.LNK"}, 1, kBanner + "Couldn't open missing.LNK: No such file or directory\n"},
      {{"not.LNK"}, 1, kBanner + "not.LNK doesn't appear to be Grimspire's VEZODUZA archive.\n"},
      {{"bad.LNK"}, 1,
       kBanner + "Extracting the archive...\nRefusing to extract \"bad|name\": it is not a plain file or folder "
                 "name\n"},
      {{"warn.LNK"}, 0,
       kBanner + "Extracting the archive...\n"
                 "\nWARNING: # of processed bytes mismatch for odd.bin\n"
                 "\tCompressed size reported in header:\t\t0x0000000D\n"
                 "\tActual # of compressed bytes processed:\t\t0x0000000C\n"
                 "\tUncompressed size reported in header:\t\t0x00000005\n"
                 "\tUncompressed size reported in RefPack's header:\t0x00000005\n"
                 "Saving it anyway (using size reported in RefPack's header)...\n\n"
                 "The archive has been successfully extracted.\n"},
  };
  for (const auto& c : cases) {
    // The first case has no arguments, so args[0] may not be read there.
    SCOPED_TRACE(c.args.empty() ? "no argument" : c.args[0]);
    const auto r = unbaler(c.args, dir.path(), merged);
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_EQ(r.both, c.both);
  }
}

TEST(Program, DamagedHeaderMakesNoFolder) {
  TempDir dir;
  // The first eight bytes pass the archive check, but with two more the file has 10 of the 24
  // header bytes. It is therefore reported as damaged and not as something other than an archive.
  write_file(dir / "tiny.LNK", Bytes({'F', 'K', 'N', 'L', 0, 0, 0, 0, 9, 9}));
  const auto r = unbaler({"tiny.LNK"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "Damaged archive: the file is too short for its 24-byte header\n");
  // The header is read before the output root is made, so this damage leaves no trace on disk,
  // unlike a damaged stream, which is found during extraction.
  EXPECT_EQ(list_tree(dir.path()), std::vector<std::string>{"tiny.LNK"});
}

}  // namespace
