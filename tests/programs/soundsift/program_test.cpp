// End-to-end tests: the built Soundsift program run on banks in a temporary
// folder, with its output, its messages, its exit status and the files it
// leaves on disk checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "program_run.h"

namespace soundsift {
namespace {

namespace fs = std::filesystem;
using fixtures::BankPlan;
using fixtures::Bytes;
using fixtures::Entry;
using fixtures::Layout;
using grim::test::list_tree;
using grim::test::read_file;
using grim::test::RunResult;
using grim::test::TempDir;
using grim::test::write_file;

using program::run_soundsift;
using program::write_bank;

const std::string& kBanner = program::kBannerLine;

// Entries made here share one fill argument, so two of the same size carry the same data and
// differ only by name, rate and size. Tests that must tell an old file from a new one therefore
// change the size.
Entry vag(const std::string& name, std::size_t size, std::uint16_t rate = 22050) {
  return {.name = name, .formatCode = fixtures::kVag, .sampleRate = rate, .data = fixtures::patterned(size, 0x5A)};
}

Entry mp2(const std::string& name, std::size_t size) {
  return {.name = name, .formatCode = fixtures::kMp2, .sampleRate = 48000, .data = fixtures::patterned(size, 0xC3)};
}

// Asserts that `folder` holds exactly the files of `entries` (written in order).
void expect_folder_holds(const fs::path& folder, const std::vector<Entry>& entries) {
  // Keyed by file name: when two entries map to the same name, the later one overwrites the
  // earlier here, as it would on disk.
  std::map<std::string, Bytes> expected;
  for (const Entry& entry : entries) expected[fixtures::expected_file_name(entry)] = fixtures::expected_file(entry);
  std::map<std::string, Bytes> found;
  // The whole tree is read, not only the expected names, so a stray file fails the comparison as
  // surely as a missing or wrong one.
  for (const std::string& name : list_tree(folder)) found[name] = read_file(folder / name);
  EXPECT_EQ(found, expected) << folder.generic_string();
}

// The banner goes to standard output and the usage text to standard error. Both are compared
// whole, so even an added line end after the usage text fails the test.
TEST(SoundsiftProgram, NoArgumentPrintsBannerAndUsageWithoutLineEnd) {
  TempDir dir;
  const RunResult run = run_soundsift({}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, kBanner);
  EXPECT_EQ(run.err, "Usage: Soundsift.exe <file1.SDT> <file2.SDT> ... <fileN.SDT>");
  EXPECT_TRUE(list_tree(dir.path()).empty());
}

// These banks are turned down before their "Extracting" text is printed, which is why standard
// output holds the banner alone. The status stays 0 although no bank could be extracted: a bad
// bank is reported, not counted as a failure of the run.
TEST(SoundsiftProgram, EveryMissingOrInvalidBankGetsOneMessageAndNoFolder) {
  TempDir dir;
  write_file(dir / "short.SDT", Bytes{0x01, 0x00, 0x00});
  // Offset 8 at position 4 points at a 40, just as in inline.SDT of the empty-bank test, which is
  // accepted. What differs is bytes 2 and 3: they hold 0x1234, where the accepted samples hold 0
  // or 0x3039.
  write_file(dir / "marker.SDT", Bytes{0x01, 0x00, 0x34, 0x12, 0x08, 0, 0, 0, 40, 0, 0, 0});
  // One off from table.SDT of the empty-bank test: the same bytes 2 and 3, but 41 at position 4
  // instead of 40.
  write_file(dir / "size41.SDT", Bytes{0x00, 0x00, 0x39, 0x30, 41, 0, 0, 0});
  // A folder gets the "valid SDT file" message and not a "Couldn't open" one, unlike the missing
  // paths.
  fs::create_directory(dir / "folder.SDT");
  // "-h" is taken as a path like the other arguments; the program reports it as a missing file and
  // does not print its usage.
  const RunResult run =
      run_soundsift({"missing.SDT", "short.SDT", "-h", "marker.SDT", "size41.SDT", "folder.SDT"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kBanner);
  EXPECT_EQ(run.err,
            "Couldn't open missing.SDT: No such file or directory\n"
            "short.SDT doesn't appear to be a valid SDT file\n"
            "Couldn't open -h: No such file or directory\n"
            "marker.SDT doesn't appear to be a valid SDT file\n"
            "size41.SDT doesn't appear to be a valid SDT file\n"
            "folder.SDT doesn't appear to be a valid SDT file\n");
  EXPECT_EQ(list_tree(dir.path()),
            (std::vector<std::string>{"folder.SDT/", "marker.SDT", "short.SDT", "size41.SDT"}));
}

#if !defined(_WIN32)
// A FIFO (with or without a writer), a socket or a device is refused at once,
// with no folder made, and the run goes on with the next bank.
TEST(SoundsiftProgram, BanksThatAreNotRegularFilesAreRefusedAtOnce) {
  TempDir dir;
  // Declared after dir, so it is destroyed first, while the temporary folder still exists. It has
  // to live until the run is over because the program is given its names.
  const grim::test::NonRegularInputs inputs(dir.path(), ".SDT");
  // Taken after the special files are made, so they are part of the listing and only something the
  // program adds or removes can change it.
  const std::vector<std::string> before = list_tree(dir.path());
  const RunResult run = run_soundsift(inputs.names, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kBanner);
  std::string refusals;
  for (const std::string& name : inputs.names) refusals += "Couldn't open " + name + ": not a regular file\n";
  EXPECT_EQ(run.err, refusals);
  EXPECT_EQ(list_tree(dir.path()), before);
}
#endif

// The banks are named through a subfolder while the program runs one level above it. The output
// folders must appear under snd/, beside the banks, and not in the working folder.
TEST(SoundsiftProgram, ExtractsABankOfEachLayoutNextToIt) {
  TempDir dir;
  fs::create_directory(dir / "snd");
  const std::vector<Entry> voice = {vag("BOOM.VAG", 4096), mp2("THEME.MP2", 700), vag("SIXTEENCHARSNAME", 3, 44100)};
  // The last entry has an empty name, so its file name is made of the extension alone.
  const std::vector<Entry> music = {mp2("FANFARE", 1000), vag("DRIP", 160, 11025), mp2("", 10)};
  write_bank(dir / "snd/VOICE.SDT", {.layout = Layout::InlineHeaders, .entries = voice, .reversed = true, .gap = 3});
  write_bank(dir / "snd/MUSIC.SDT", {.layout = Layout::HeaderTable, .entries = music, .reversed = true, .gap = 5});

  const RunResult run = run_soundsift({"snd/VOICE.SDT", "snd/MUSIC.SDT"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, kBanner + "Extracting snd/VOICE.SDT...done\nExtracting snd/MUSIC.SDT...done\n");
  expect_folder_holds(dir / "snd/VOICE_extracted", voice);
  expect_folder_holds(dir / "snd/MUSIC_extracted", music);
  // A literal size, independent of the fixtures that build the expected files: 4096 data bytes
  // plus a 48-byte header make 4144. A mistake shared by fixture and program would still show
  // here.
  EXPECT_EQ(read_file(dir / "snd/VOICE_extracted/BOOM.vag").size(), 4144u);
}

// The format check looks at the 40 even when the entry count is 0, so both files carry one
// although no header follows. The output folder is made before entries are looked at, and
// therefore exists for an empty bank too.
TEST(SoundsiftProgram, BankWithoutEntriesGetsAnEmptyFolderAndDone) {
  TempDir dir;
  // HeaderTable: the check finds 40 at position 4. InlineHeaders: the first
  // "offset" at position 4 points at a 40.
  write_file(dir / "table.SDT", Bytes{0x00, 0x00, 0x39, 0x30, 40, 0, 0, 0});
  write_file(dir / "inline.SDT", Bytes{0x00, 0x00, 0x00, 0x00, 8, 0, 0, 0, 40, 0, 0, 0});
  const RunResult run = run_soundsift({"table.SDT", "inline.SDT"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, kBanner + "Extracting table.SDT...done\nExtracting inline.SDT...done\n");
  EXPECT_EQ(list_tree(dir.path()),
            (std::vector<std::string>{"inline.SDT", "inline_extracted/", "table.SDT", "table_extracted/"}));
}

// An entry with an unknown format stops its bank: the entries before it stay on disk, those after
// it are not tried, and the next bank starts afresh.
TEST(SoundsiftProgram, UnknownFormatEndsThatBankOnlyAndKeepsEarlierFiles) {
  TempDir dir;
  Entry odd = vag("ODD", 8);
  odd.formatCode = 0x0010;
  const std::vector<Entry> bad = {vag("FIRST", 20), mp2("SECOND", 0), odd, vag("NEVER", 5)};
  const std::vector<Entry> good = {vag("EMPTY", 0)};
  write_bank(dir / "bad.SDT", {.layout = Layout::HeaderTable, .entries = bad});
  write_bank(dir / "good.SDT", {.layout = Layout::InlineHeaders, .entries = good});

  const RunResult run = run_soundsift({"bad.SDT", "good.SDT"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  // There is no "done" and no line end after bad.SDT. The line end that closes its progress text
  // is the first character of the error message, which goes to the other stream.
  EXPECT_EQ(run.out, kBanner + "Extracting bad.SDT...Extracting good.SDT...done\n");
  EXPECT_EQ(run.err, "\n\tUnknown sound format for entry ODD (field value: 0x0010)\n");
  // ODD and NEVER are left out: ODD has no file because its format is unknown, and NEVER, though
  // valid, comes after it.
  expect_folder_holds(dir / "bad_extracted", {bad[0], bad[1]});
  expect_folder_holds(dir / "good_extracted", good);
  // With no sound data a .vag file is its 48-byte header alone.
  EXPECT_EQ(read_file(dir / "good_extracted/EMPTY.vag").size(), 48u);
}

// Both paths lose their last four characters and become VOICE_extracted. SHARED survives twice in
// the first run because the two formats give different extensions; a clash needs the same name and
// the same format.
TEST(SoundsiftProgram, BanksDifferingInTheirLastFourCharactersShareAFolderAndRerunsReplaceFiles) {
  TempDir dir;
  write_bank(dir / "VOICE.SDT", {.entries = {vag("A", 10), vag("SHARED", 10)}});
  write_bank(dir / "VOICE.BAK", {.entries = {mp2("B", 10), mp2("SHARED", 10)}});
  RunResult run = run_soundsift({"VOICE.SDT", "VOICE.BAK"}, dir.path());
  EXPECT_EQ(run.out, kBanner + "Extracting VOICE.SDT...done\nExtracting VOICE.BAK...done\n");
  EXPECT_EQ(list_tree(dir / "VOICE_extracted"),
            (std::vector<std::string>{"A.vag", "B.mp2", "SHARED.mp2", "SHARED.vag"}));

  // The folder is there already; a changed bank replaces the files.
  const std::vector<Entry> changed = {vag("A", 3), vag("SHARED", 70)};
  write_bank(dir / "VOICE.SDT", {.entries = changed});
  run = run_soundsift({"VOICE.SDT"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kBanner + "Extracting VOICE.SDT...done\n");
  EXPECT_EQ(read_file(dir / "VOICE_extracted/A.vag"), fixtures::expected_file(changed[0]));
  EXPECT_EQ(read_file(dir / "VOICE_extracted/SHARED.vag"), fixtures::expected_file(changed[1]));
}

TEST(SoundsiftProgram, FolderNameReplacesTheLastFourCharactersWhateverTheyAre) {
  TempDir dir;
  const BankPlan plan{.entries = {mp2("S", 4)}};
  // The four files have the same valid content, so only the length of the path decides which are
  // extracted. "bank.data" loses "data" and keeps its dot, giving "bank._extracted"; "x.SD" is
  // exactly four characters, so nothing is left before "_extracted".
  for (const char* name : {"bank.data", "x.SD", "abc", "ab"}) write_bank(dir / name, plan);
  const RunResult run = run_soundsift({"bank.data", "x.SD", "abc", "ab"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kBanner + "Extracting bank.data...done\nExtracting x.SD...done\n");
  // A path of fewer than four characters has no last four to replace.
  EXPECT_EQ(run.err,
            "Couldn't name an output folder for abc: the path has fewer than four characters\n"
            "Couldn't name an output folder for ab: the path has fewer than four characters\n");
  EXPECT_EQ(list_tree(dir.path()), (std::vector<std::string>{"_extracted/", "_extracted/S.mp2", "ab", "abc",
                                                             "bank._extracted/", "bank._extracted/S.mp2",
                                                             "bank.data", "x.SD"}));
}

#if !defined(_WIN32)  // Windows takes such paths only with its long-path setting (tests/windows)
TEST(SoundsiftProgram, PathsLongerThan260CharactersWork) {
  TempDir dir;
  fs::path deep = dir.path();
  std::string relative;
  // Six parts of 60 characters, each with a slash, make 366; "LONG.SDT" brings the path to 374.
  // Each part stays well below the limit for a single name, so only the total length is tested.
  for (int i = 0; i < 6; ++i) {
    const std::string part = std::string(60, static_cast<char>('a' + i));
    deep /= part;
    relative += part + "/";
  }
  fs::create_directories(deep);
  relative += "LONG.SDT";
  // Checks the relative path by itself, since that is what the program is given; the length of the
  // temporary folder's own path does not count towards it.
  ASSERT_GT(relative.size(), 260u);
  const std::vector<Entry> entries = {vag("SIXTEENCHARSNAME", 12)};
  write_bank(deep / "LONG.SDT", {.entries = entries});
  const RunResult run = run_soundsift({relative}, dir.path());
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, kBanner + "Extracting " + relative + "...done\n");
  expect_folder_holds(deep / "LONG_extracted", entries);
}
#endif

// Unlike a damaged or missing bank, a folder that can't be made stops the whole run: status 1, and
// later.SDT is not reached. The folder comes before the progress text, so standard output holds
// only the banner.
TEST(SoundsiftProgram, FolderThatCannotBeMadeEndsTheProgram) {
  TempDir dir;
#if defined(_WIN32)
  // Windows words a name too long for its file system in more than one way:
  // here a file bears the folder's name.
  const std::string bank = "x.SDT";
  write_file(dir / "x_extracted", std::string("a file"));
  const std::string text = grim::test::file_at_folder_name_text();
#else
  // The folder's name is 256 characters, one more than file systems allow.
  const std::string bank = std::string(246, 'x') + ".SDT";
  const std::string text = "File name too long";
#endif
  write_bank(dir / bank, {.entries = {vag("A", 1)}});
  write_bank(dir / "later.SDT", {.entries = {vag("A", 1)}});
  const RunResult run = run_soundsift({bank, "later.SDT"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, kBanner);
  EXPECT_EQ(run.err, "Couldn't create directory " + bank.substr(0, bank.size() - 4) + "_extracted/: " + text + "\n");
  EXPECT_FALSE(fs::exists(dir / "later_extracted"));
}

TEST(SoundsiftProgram, DamagedBanksEndWithAMessageKeepEarlierFilesAndTheRunGoesOn) {
  TempDir dir;
  const std::vector<Entry> entries = {vag("ONE", 50), mp2("TWO", 60), vag("THREE", 70)};
  const auto bank = [&](Layout layout) { return fixtures::build_bank({.layout = layout, .entries = entries}); };
  using fixtures::set_u32;

  Bytes cutOffsets = bank(Layout::InlineHeaders).bytes;  // the check needs only the first offset
  // The first offset, at position 4, is left intact, so the bank passes the check and fails only
  // when the table is read: 200 offsets of 4 bytes each.
  set_u32(cutOffsets, 0, 200);                            // 200 entries, 800 table bytes
  Bytes cutHeaders = bank(Layout::HeaderTable).bytes;
  // Keeps two of the three 40-byte headers, which start at 16 here. The table is asked for as one
  // block of 120 bytes, so not even ONE is extracted.
  cutHeaders.resize(16 + 2 * 40);
  Bytes cutData = bank(Layout::InlineHeaders).bytes;
  cutData.pop_back();                                     // THREE's data lacks its last byte
  fixtures::Bank huge = bank(Layout::HeaderTable);
  // Skips ONE's header and goes 4 bytes into TWO's, where the data size stands. 0xFFFFFFF0 is the
  // 4294967280 in the expected message.
  set_u32(huge.bytes, 16 + 40 + 4, 0xFFFFFFF0);           // TWO claims almost 4 GiB
  fixtures::Bank farOffset = bank(Layout::InlineHeaders);
  // Offsets start at position 4, so TWO's is at 8. ONE's stays valid and its file is written
  // before the failure.
  set_u32(farOffset.bytes, 8, 1000000);                   // TWO's header far past the end

  write_file(dir / "offsets.SDT", cutOffsets);
  write_file(dir / "headers.SDT", cutHeaders);
  write_file(dir / "data.SDT", cutData);
  write_file(dir / "huge.SDT", huge.bytes);
  write_file(dir / "far.SDT", farOffset.bytes);
  write_bank(dir / "fine.SDT", {.entries = entries});

  const RunResult run = run_soundsift({"offsets.SDT", "headers.SDT", "data.SDT", "huge.SDT", "far.SDT", "fine.SDT"},
                                  dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kBanner +
                         "Extracting offsets.SDT...Extracting headers.SDT...Extracting data.SDT..."
                         "Extracting huge.SDT...Extracting far.SDT...Extracting fine.SDT...done\n");
  EXPECT_EQ(run.err,
            "\n\tCouldn't read 800 bytes for offsets_extracted/'s offsets array\n"
            "\n\tCouldn't read 120 bytes for headers_extracted/'s subfiles headers' array\n"
            "\n\tCouldn't read 70 bytes for THREE's sound data\n"
            "\n\tCouldn't read 4294967280 bytes for TWO's sound data\n"
            "\n\tCouldn't read the 40-byte header at offset 1000000 (entry 2 of 3)\n");
  EXPECT_TRUE(list_tree(dir / "offsets_extracted").empty());
  EXPECT_TRUE(list_tree(dir / "headers_extracted").empty());
  // THREE is missing altogether: 69 of its 70 bytes are there, but no partial file may be left
  // behind.
  expect_folder_holds(dir / "data_extracted", {entries[0], entries[1]});
  expect_folder_holds(dir / "huge_extracted", {entries[0]});
  expect_folder_holds(dir / "far_extracted", {entries[0]});
  expect_folder_holds(dir / "fine_extracted", entries);
}

TEST(SoundsiftProgram, EntryNamesWithSeparatorsNeverLeadOutOfTheBanksFolder) {
  TempDir dir;
  // The program runs one level down, in work/, so a name that climbs two levels out of an output
  // folder would land in dir, where the final listing sees it. The subfolder sub/ is made
  // beforehand because the program does not create folders that an entry name asks for.
  fs::create_directories(dir / "work/sub_extracted/sub");
  // The expected names show a name being cut at its first dot before the extension is added:
  // "../../x" becomes ".vag", "a\..\..\b" becomes "a\.vag", and "/../../w" becomes "/.vag", which
  // is .vag in the bank's folder. Names without a dot keep their separators.
  const char* hostile[] = {"../../x", "..\\..\\y", "a\\..\\..\\b", "/etc/passwd", "\\tmp\\z", "/../../w",
                           "sub/file"};
  std::vector<std::string> args;
  for (std::size_t i = 0; i < std::size(hostile); ++i) {
    const std::string name = i + 1 == std::size(hostile) ? "sub" : "h" + std::to_string(i);
    // AFTER shows whether the bank went on past the hostile name. It is absent from h3_extracted,
    // because a file that can't be created ends its bank.
    write_bank(dir / "work" / (name + ".SDT"), {.entries = {vag(hostile[i], 4), vag("AFTER", 4)}});
    args.push_back(name + ".SDT");
  }
  const RunResult run = run_soundsift(args, dir / "work");
  EXPECT_EQ(run.exit_code, 0);
#if defined(_WIN32)
  // "\\" separates folders on Windows too: "a\\" and "\\tmp\\" name subfolders
  // that are not there, and those banks end as "/etc/passwd" does.
  EXPECT_EQ(run.err,
            "\n\tCouldn't create file h2_extracted/a\\.vag: No such file or directory\n"
            "\n\tCouldn't create file h3_extracted//etc/passwd.vag: No such file or directory\n"
            "\n\tCouldn't create file h4_extracted/\\tmp\\z.vag: No such file or directory\n");
  const std::vector<std::string> h2_and_h4 = {"work/h2.SDT", "work/h2_extracted/", "work/h3.SDT",
                                              "work/h3_extracted/", "work/h4.SDT", "work/h4_extracted/"};
#else
  // "/etc/passwd" names a subfolder "etc" that is not there: the create fails.
  EXPECT_EQ(run.err, "\n\tCouldn't create file h3_extracted//etc/passwd.vag: No such file or directory\n");
  const std::vector<std::string> h2_and_h4 = {
      "work/h2.SDT",        "work/h2_extracted/", "work/h2_extracted/AFTER.vag", "work/h2_extracted/a\\.vag",
      "work/h3.SDT",        "work/h3_extracted/", "work/h4.SDT",                 "work/h4_extracted/",
      "work/h4_extracted/AFTER.vag", "work/h4_extracted/\\tmp\\z.vag"};
#endif
  // An absolute entry name must be appended to the folder's path as text. Joining it with the
  // filesystem path operator would discard the folder and give /etc/passwd.vag itself.
  EXPECT_FALSE(fs::exists("/etc/passwd.vag"));
  EXPECT_FALSE(fs::exists("/tmp/z.vag"));
  std::vector<std::string> expected = {
      "work/",
      "work/h0.SDT", "work/h0_extracted/", "work/h0_extracted/.vag",
      "work/h0_extracted/AFTER.vag",
      "work/h1.SDT", "work/h1_extracted/", "work/h1_extracted/.vag",
      "work/h1_extracted/AFTER.vag",
      "work/h5.SDT", "work/h5_extracted/", "work/h5_extracted/.vag",
      "work/h5_extracted/AFTER.vag",
      "work/sub.SDT", "work/sub_extracted/", "work/sub_extracted/AFTER.vag",
      "work/sub_extracted/sub/", "work/sub_extracted/sub/file.vag",
  };
  expected.insert(expected.end(), h2_and_h4.begin(), h2_and_h4.end());
  // The platform's rows were appended at the end, while the listing comes sorted; without this the
  // h2 to h4 rows would stand after those of sub.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list_tree(dir.path()), expected);
}

// (The write error on a real disk, and a link to /dev/full at an output name,
// which is now replaced instead of written through, are in hostile_disk_test.cpp.)

TEST(SoundsiftProgram, ErrorsStandInTheCombinedStreamWhereTheyHappened) {
  TempDir dir;
  Entry odd = vag("ODD", 8);
  odd.formatCode = 0x0010;
  write_bank(dir / "bad.SDT", {.entries = {vag("FIRST", 20), odd}});
  write_bank(dir / "good.SDT", {.layout = Layout::HeaderTable, .entries = {mp2("FINE", 9)}});
  // Standard output and standard error into one file, as "> log 2>&1" makes it.
  const RunResult run =
      run_soundsift({"missing.SDT", "bad.SDT", "good.SDT"}, dir.path(), {.merge_streams = true});
  EXPECT_EQ(run.exit_code, 0);
  // Output to a file is usually buffered, while errors are written at once. This order holds only
  // if progress text is flushed before an error message is written.
  EXPECT_EQ(run.both, kBanner +
                          "Couldn't open missing.SDT: No such file or directory\n"
                          "Extracting bad.SDT...\n\tUnknown sound format for entry ODD (field value: 0x0010)\n"
                          "Extracting good.SDT...done\n");
  const RunResult usage = run_soundsift({}, dir.path(), {.merge_streams = true});
  EXPECT_EQ(usage.exit_code, 1);
  EXPECT_EQ(usage.both, kBanner + "Usage: Soundsift.exe <file1.SDT> <file2.SDT> ... <fileN.SDT>");
}

}  // namespace
}  // namespace soundsift
