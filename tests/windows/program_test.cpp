// The Windows programs as a user runs them (under Wine in the build):
// names outside ASCII, paths past 260 characters, "\" in paths, console
// line ends and the embedded manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "platform.h"
#include "sdt_fixtures.h"
#include "test_support.h"

namespace fs = std::filesystem;
using grim::test::Bytes;
using grim::test::Descriptor;
using grim::test::RunOptions;
using grim::test::RunResult;
using grim::test::TempDir;
using grim::test::system_text;

namespace {

const fs::path kPigmentor = PIGMENTOR_PATH;
const fs::path kUnbaler = UNBALER_PATH;
const fs::path kSoundsift = SOUNDSIFT_PATH;
const fs::path kGrimkit = GRIMKIT_PATH;
const fs::path kStreamProbe = STREAM_PROBE_PATH;
const fs::path kSamples = SAMPLES_PATH;

std::string utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Whether this system lets a long-path-aware program use paths past 260
// characters (Windows 10 version 1607 and later, with LongPathsEnabled set).
bool long_paths_enabled() {
  if (under_wine()) return true;  // Wine's "W" calls take paths of any length
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  using Query = BOOLEAN(WINAPI*)();
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlAreLongPathsEnabled")));
  return query != nullptr && query() != 0;
}

// Sorted generic names below `root`, UTF-8.
std::vector<std::string> tree(const fs::path& root) { return grim::test::list_tree(root); }

}  // namespace

TEST(WindowsConsole, LineEndsAreCrLfAndTheBytesOtherwiseTheSame) {
  for (const fs::path& program : {kPigmentor, kUnbaler, kSoundsift}) {
    TempDir dir;
    RunOptions raw;
    raw.raw_line_ends = true;
    const RunResult as_written = grim::test::run_program(program, {}, dir.path(), raw);
    const RunResult as_meant = grim::test::run_program(program, {}, dir.path());
    EXPECT_EQ(as_written.exit_code, 1) << program;
    ASSERT_FALSE(as_meant.out.empty()) << program;
    ASSERT_FALSE(as_meant.err.empty()) << program;
    std::string crlf_out;
    std::string crlf_err;
    for (const char c : as_meant.out) crlf_out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const char c : as_meant.err) crlf_err += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(as_written.out, crlf_out) << program;
    EXPECT_EQ(as_written.err, crlf_err) << program;
    EXPECT_NE(as_meant.err.find("Usage: "), std::string::npos) << program << ": " << as_meant.err;
  }
}

TEST(WindowsManifest, EveryProgramDeclaresUtf8AndLongPaths) {
  for (const fs::path& program : {kPigmentor, kUnbaler, kSoundsift, kGrimkit}) {
    const HMODULE image = LoadLibraryExW(fs::absolute(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr) << program;
    const HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    ASSERT_NE(resource, nullptr) << program << " has no application manifest";
    const HGLOBAL loaded = LoadResource(image, resource);
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    const std::string manifest(bytes, SizeofResource(image, resource));
    FreeLibrary(image);
    EXPECT_NE(manifest.find(">UTF-8</activeCodePage>"), std::string::npos) << program;
    EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos) << program;
  }
}

// Names outside ASCII, in Cyrillic and Japanese (neither fits one ANSI code
// page with the other): each program takes them from its command line and
// opens, creates and prints them, as the same files under ASCII names.
TEST(WindowsNames, NamesOutsideAsciiWorkLikeAsciiNames) {
  TempDir dir;
  const fs::path plain = dir / "plain";
  const fs::path folder = dir.path() / fs::path(u8"Текстуры");
  fs::create_directories(plain);
  fs::create_directories(folder);
  fs::copy_file(kSamples / "pigmentor" / "letter_8bit.ssh", plain / "texture.ssh");
  fs::copy_file(kSamples / "pigmentor" / "letter_8bit.ssh", folder / fs::path(u8"テクスチャ.ssh"));
  fs::copy_file(kSamples / "unbaler" / "sample.LNK", plain / "archive.LNK");
  fs::copy_file(kSamples / "unbaler" / "sample.LNK", folder / fs::path(u8"архив.LNK"));
  fs::copy_file(kSamples / "soundsift" / "VOICE.SDT", plain / "VOICE.SDT");
  fs::copy_file(kSamples / "soundsift" / "VOICE.SDT", folder / fs::path(u8"ЗВУКИ.SDT"));

  const std::string texture = utf8(u8"Текстуры/テクスチャ.ssh");
  RunResult run = grim::test::run_program(kPigmentor, {texture}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("Converting " + texture + "...done"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
  run = grim::test::run_program(kPigmentor, {"plain/texture.ssh"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ASSERT_TRUE(fs::exists(folder / fs::path(u8"テクスチャ.tga")));
  EXPECT_EQ(grim::test::read_file(folder / fs::path(u8"テクスチャ.tga")), grim::test::read_file(plain / "texture.tga"));

  run = grim::test::run_program(kUnbaler, {utf8(u8"Текстуры\\архив.LNK")}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  run = grim::test::run_program(kUnbaler, {"plain\\archive.LNK"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ASSERT_TRUE(fs::is_directory(folder / "VEZODUZA_extracted"));
  EXPECT_EQ(tree(folder / "VEZODUZA_extracted"), tree(plain / "VEZODUZA_extracted"));
  EXPECT_FALSE(tree(plain / "VEZODUZA_extracted").empty());

  const std::string bank = utf8(u8"Текстуры/ЗВУКИ.SDT");
  run = grim::test::run_program(kSoundsift, {bank}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("Extracting " + bank + "...done"), std::string::npos) << run.out;
  run = grim::test::run_program(kSoundsift, {"plain/VOICE.SDT"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const fs::path sounds = folder / fs::path(u8"ЗВУКИ_extracted");
  ASSERT_TRUE(fs::is_directory(sounds));
  EXPECT_EQ(tree(sounds), tree(plain / "VOICE_extracted"));
  for (const auto& name : tree(sounds))
    EXPECT_EQ(grim::test::read_file(sounds / name), grim::test::read_file(plain / "VOICE_extracted" / name)) << name;
}

// A name from a game file that is valid UTF-8 stays that text; any other is
// read in the system's ANSI code page, as the game's own Windows-1252 names
// need, and is never turned into U+FFFD.
TEST(WindowsNames, NamesFromGameFilesAreUtf8OrTheAnsiCodePage) {
  if (grim::platform::system_ansi_code_page() != 1252) GTEST_SKIP() << "the system's ANSI code page is not 1252";
  namespace sdt_fx = soundsift::fixtures;
  TempDir dir;
  const std::vector<sdt_fx::Entry> entries = {
      {"caf\xE9", sdt_fx::kMp2, 48000, sdt_fx::silent_mp2_frames(1)},
      {"na\xC3\xAFve", sdt_fx::kMp2, 48000, sdt_fx::silent_mp2_frames(1)},
      {"\x80uro", sdt_fx::kMp2, 48000, sdt_fx::silent_mp2_frames(1)},
  };
  grim::test::write_file(dir / "NAMES.SDT", sdt_fx::build_bank({sdt_fx::Layout::InlineHeaders, entries, false, 0}).bytes);
  const RunResult run = grim::test::run_program(kSoundsift, {"NAMES.SDT"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const fs::path folder = dir / "NAMES_extracted";
  for (const auto* name : {u8"café.mp2", u8"naïve.mp2", u8"€uro.mp2"})
    EXPECT_TRUE(fs::is_regular_file(folder / fs::path(name))) << utf8(name);
  EXPECT_EQ(tree(folder).size(), 3u);
}

// grimkit opens FILEs named outside ASCII, through "/" or "\\", and shows
// each name as it was given.
TEST(WindowsGrimkit, ListsFilesNamedOutsideAsciiThroughEitherSeparator) {
  TempDir dir;
  const fs::path folder = dir.path() / fs::path(u8"Архивы");
  fs::create_directories(folder);
  fs::copy_file(kSamples / "unbaler" / "sample.LNK", dir / "plain.LNK");
  fs::copy_file(kSamples / "unbaler" / "sample.LNK", folder / fs::path(u8"アーカイブ.LNK"));
  const RunResult plain = grim::test::run_program(kGrimkit, {"list", "plain.LNK"}, dir.path());
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  const std::string header = "plain.LNK: archive, 8 entries\n";
  ASSERT_EQ(plain.out.substr(0, header.size()), header);
  const std::string entries = plain.out.substr(header.size());
  for (const std::string& name : {utf8(u8"Архивы/アーカイブ.LNK"), utf8(u8"Архивы\\アーカイブ.LNK")}) {
    const RunResult run = grim::test::run_program(kGrimkit, {"list", name}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, name + ": archive, 8 entries\n" + entries);
    EXPECT_EQ(run.err, "");
  }
}

// Where the programs scan a path for its folder or extension, "\" counts
// as a separator like "/".
// Entries whose names this system takes for one file: "caf\xC3\xA9" and
// "caf\xE9" both become "café", "Case.txt" is "case.txt". The second of each
// is refused and the first kept, whole; an entry repeated as it is spelt is
// the archive's own repeat, whose last one is written.
TEST(WindowsGrimkit, TwoSpellingsOfOneFileAreRefusedAndTheFirstKept) {
  using unbaler::fixtures::bytes_of;
  using unbaler::fixtures::stored_file;
  TempDir dir;
  unbaler::fixtures::FixtureFolder root;
  root.files = {stored_file("caf\xC3\xA9", bytes_of("utf-8")), stored_file("caf\xE9", bytes_of("ansi")),
                stored_file("Case.txt", bytes_of("first")),       stored_file("case.txt", bytes_of("second")),
                stored_file("same", bytes_of("one")),             stored_file("same", bytes_of("two"))};
  grim::test::write_file(dir / "A.LNK", unbaler::fixtures::build_archive(root));
  const RunResult run = grim::test::run_program(kGrimkit, {"x", "-C", "out", "A.LNK"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "grimkit: A.LNK: caf\xE9: its name becomes the same file as out/A/caf\xC3\xA9 on this system\n"
            "grimkit: A.LNK: case.txt: its name becomes the same file as out/A/Case.txt on this system\n");
  EXPECT_EQ(tree(dir / "out"), (std::vector<std::string>{"A/", "A/Case.txt", utf8(u8"A/café"), "A/same"}));
  EXPECT_EQ(grim::test::read_file(dir / "out/A/Case.txt"), bytes_of("first"));
  EXPECT_EQ(grim::test::read_file(dir.path() / fs::path(u8"out/A/café")), bytes_of("utf-8"));
  EXPECT_EQ(grim::test::read_file(dir / "out/A/same"), bytes_of("two"));
}

TEST(WindowsNames, BackslashSeparatesFoldersWhereAPathIsScanned) {
  TempDir dir;
  fs::create_directories(dir / "sub.dir");
  fs::copy_file(kSamples / "pigmentor" / "letter_4bit.ssh", dir / "sub.dir" / "texture");
  fs::copy_file(kSamples / "unbaler" / "sample.LNK", dir / "sub.dir" / "sample.LNK");

  // No extension after the last separator: ".tga" is appended, the folder's
  // dot is no extension.
  RunResult run = grim::test::run_program(kPigmentor, {"sub.dir\\texture"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir / "sub.dir" / "texture.tga"));
  EXPECT_FALSE(fs::exists(dir / "sub.tga"));

  // The output root lies in the archive's own folder.
  run = grim::test::run_program(kUnbaler, {"sub.dir\\sample.LNK"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(fs::is_directory(dir / "sub.dir" / "VEZODUZA_extracted"));
  EXPECT_FALSE(fs::exists(dir / "VEZODUZA_extracted"));
}

// The manifest declares the programs long-path aware. Where the system lets
// them (Windows 10 1607 and later with LongPathsEnabled) paths past 260
// characters work, as they do under Wine; elsewhere the system's calls
// refuse them: the extractors end with the system's text and status 1, Pigmentor
// reports the one texture, and nothing is made.
TEST(WindowsLongPaths, PathsPast260CharactersWorkWhereTheSystemAllowsThem) {
  TempDir dir;
  fs::path deep = dir.path();
  for (char c = 'a'; c <= 'e'; ++c) deep /= std::string(50, c);
  fs::create_directories(deep);
  fs::copy_file(kSamples / "unbaler" / "sample.LNK", deep / "sample.LNK");
  fs::copy_file(kSamples / "soundsift" / "VOICE.SDT", deep / "VOICE.SDT");
  fs::copy_file(kSamples / "pigmentor" / "letter_8bit.ssh", deep / "letter.ssh");
  const std::string root = deep.string() + "\\VEZODUZA_extracted/";
  ASSERT_GT(root.size(), 260u);

  const RunResult unbaler = grim::test::run_program(kUnbaler, {deep.string() + "\\sample.LNK"}, dir.path());
  const RunResult soundsift = grim::test::run_program(kSoundsift, {deep.string() + "\\VOICE.SDT"}, dir.path());
  const std::string texture = deep.string() + "\\letter.ssh";
  const RunResult pigmentor = grim::test::run_program(kPigmentor, {texture}, dir.path());
  if (long_paths_enabled()) {
    EXPECT_EQ(unbaler.exit_code, 0) << unbaler.err;
    EXPECT_TRUE(fs::is_directory(deep / "VEZODUZA_extracted"));
    EXPECT_EQ(soundsift.exit_code, 0) << soundsift.err;
    EXPECT_TRUE(fs::is_directory(deep / "VOICE_extracted"));
    EXPECT_EQ(pigmentor.err, "");
    EXPECT_TRUE(fs::exists(deep / "letter.tga"));
    return;
  }
  const std::string text = system_text(ERROR_FILENAME_EXCED_RANGE);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(unbaler.exit_code, 1);
  EXPECT_NE(unbaler.err.find("Couldn't create directory " + root + ": " + text + "\n"), std::string::npos)
      << unbaler.err;
  EXPECT_EQ(soundsift.exit_code, 1);
  EXPECT_NE(soundsift.err.find("Couldn't create directory " + deep.string() + "\\VOICE_extracted/: " + text + "\n"),
            std::string::npos)
      << soundsift.err;
  EXPECT_EQ(pigmentor.exit_code, 0);
  EXPECT_EQ(pigmentor.err, "\n\tCouldn't create file " + deep.string() + "\\letter.tga: File name too long\n");
  EXPECT_FALSE(fs::exists(deep / "VEZODUZA_extracted"));
  EXPECT_FALSE(fs::exists(deep / "VOICE_extracted"));
  EXPECT_FALSE(fs::exists(deep / "letter.tga"));
}

// An output name that is the input itself is refused, however the name is
// spelt: Windows names are case-blind, so "WALL.TGA" names wall.tga too, and
// its output name "WALL.tga" is the input.
TEST(WindowsPigmentor, TheInputItselfIsRefusedUnderEverySpellingOfItsName) {
  TempDir dir;
  fs::create_directories(dir / "sub");
  const Bytes texture = grim::test::read_file(kSamples / "pigmentor" / "painted_32bit.ssh");
  grim::test::write_file(dir / "sub" / "wall.tga", texture);
  const RunResult plain = grim::test::run_program(kPigmentor, {"sub/wall.tga"}, dir.path());
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.out.find("done"), std::string::npos) << plain.out;
  const std::string prefix = "\n\tCouldn't create file sub/wall.tga: ";
  ASSERT_EQ(plain.err.rfind(prefix, 0), 0u) << plain.err;
  const std::string reason = plain.err.substr(prefix.size());
  for (const std::string spelling : {"SUB\\WALL.TGA", "sub/./Wall.Tga", "sub\\..\\sub\\wall.tga"}) {
    const RunResult run = grim::test::run_program(kPigmentor, {spelling}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << spelling;
    EXPECT_EQ(run.out.find("done"), std::string::npos) << spelling << ": " << run.out;
    const std::string output = spelling.substr(0, spelling.size() - 4) + ".tga";
    EXPECT_EQ(run.err, "\n\tCouldn't create file " + output + ": " + reason) << spelling;
  }
  const std::string absolute = (dir / "sub" / "WALL.tga").string();
  const RunResult run = grim::test::run_program(kPigmentor, {absolute}, dir.path());
  EXPECT_EQ(run.err, "\n\tCouldn't create file " + absolute + ": " + reason);
  EXPECT_EQ(grim::test::read_file(dir / "sub" / "wall.tga"), texture);
  EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"sub/", "sub/wall.tga"}));
}

// A file named after a Windows device is that device in every folder, so an
// entry named so must not become a file: the bank ends there, as when a file
// cannot be created, and the files before it stay. (On other systems these
// are ordinary names; the differential run leaves them out.)
TEST(WindowsSoundsift, EntriesNamedAfterDevicesEndTheBankWithoutTouchingTheDevice) {
  namespace sdt_fx = soundsift::fixtures;
  for (const std::string device : {"CON", "nul", "Com1", "LPT9", "CONIN$", "AUX.WAV", "prn"}) {
    TempDir dir;
    const std::vector<sdt_fx::Entry> entries = {
        {"FIRST", sdt_fx::kVag, 22050, sdt_fx::vag_square_wave(2)},
        {device, sdt_fx::kMp2, 48000, sdt_fx::silent_mp2_frames(2)},
        {"LAST", sdt_fx::kVag, 22050, sdt_fx::vag_square_wave(2)},
    };
    grim::test::write_file(dir / "DEV.SDT", sdt_fx::build_bank({sdt_fx::Layout::InlineHeaders, entries, false, 0}).bytes);
    const RunResult run = grim::test::run_program(kSoundsift, {"DEV.SDT"}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << device;
    EXPECT_NE(run.out.find("Extracting DEV.SDT..."), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("done"), std::string::npos) << device << ": " << run.out;
    const std::string base = device.substr(0, device.find('.'));
    EXPECT_EQ(run.err, "\n\tCouldn't create file DEV_extracted/" + base + ".mp2: the name is reserved for a device\n")
        << device;
    EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"DEV.SDT", "DEV_extracted/", "DEV_extracted/FIRST.vag"}))
        << device;
    EXPECT_EQ(grim::test::read_file(dir / "DEV_extracted" / "FIRST.vag"), sdt_fx::expected_file(entries[0]));
  }
}

// An input named after a device is the device: it reads as no texture, and
// Pigmentor makes no output for it (so never one named after a device).
TEST(WindowsPigmentor, AnInputNamedAfterADeviceIsNoTexture) {
  TempDir dir;
  const RunResult run = grim::test::run_program(kPigmentor, {"nul.ssh", "NUL"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.find("done"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("nul.ssh"), std::string::npos) << run.err;
  EXPECT_EQ(tree(dir.path()), std::vector<std::string>{});
}

// A program started without a standard handle (as a launcher without a
// console may start it) has that descriptor closed: the null device takes
// its place, so no file the program opens gets its number and its messages,
// and words printed to a missing standard output count as failed writes.
TEST(WindowsStandardStreams, MissingStandardHandlesAtStartAndAtExit) {
  struct Case {
    const char* name;
    RunOptions options;
    int exit_code;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"all there", {}, 0, "words on standard output\n", "a warning on standard error\n"},
      {"no standard error", {.err = Descriptor::closed}, 0, "words on standard output\n", ""},
      {"no standard input", {.in = Descriptor::closed}, 0, "words on standard output\n", "a warning on standard error\n"},
      {"no standard output", {.out = Descriptor::closed}, 1, "",
       "a warning on standard error\nCouldn't write to standard output: Bad file descriptor\n"},
      {"neither output", {.out = Descriptor::closed, .err = Descriptor::closed}, 1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const RunResult run = grim::test::run_program(kStreamProbe, {"streams", "made.bin", "0"}, dir.path(), c.options);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    const Bytes made = grim::test::read_file(dir / "made.bin");
    EXPECT_EQ(std::string(made.begin(), made.end()), "the file's own bytes\n");
  }
}
