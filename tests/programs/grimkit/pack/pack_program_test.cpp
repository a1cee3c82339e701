// grimkit pack as a modder runs it: take a game file apart with grimkit
// extract, pack the folder back like the original, and get the original byte
// for byte; edit one file and get a game file that the extractors read with
// the edit in it; and a command line or a source that is wrong is refused
// with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using grim::test::Bytes;

// Set by the build. The programs run inside a temporary folder, so a path relative to the test's
// own folder would not be found from there.
const fs::path kSamples = GRIMKIT_SAMPLES;

// Relative paths in args, and the files the program writes under them, are below cwd. The
// program's own name is not part of args.
grim::test::RunResult grimkit(const std::vector<std::string>& args, const fs::path& cwd) {
  return grim::test::run_program(GRIM_PROGRAM_PATH, args, cwd);
}

// Archives and sound banks come out as a folder, the textures here as a single picture, so
// extracted may name either.
struct Sample {
  std::string file;              // below samples/
  std::vector<std::string> extract_options;
  std::string extracted;         // what extract makes of it, below the output folder
};

TEST(PackProgram, EverySampleExtractedAndPackedLikeItselfIsTheOriginal) {
  // VOICE.SDT appears twice, because its sounds can be extracted in two formats and both have to
  // lead back to the same bank.
  const std::vector<Sample> samples = {
      {"unbaler/sample.LNK", {}, "sample"},
      {"soundsift/VOICE.SDT", {}, "VOICE"},
      {"soundsift/MUSIC.SDT", {}, "MUSIC"},
      {"soundsift/VOICE.SDT", {"--sound", "vag"}, "VOICE"},
      {"pigmentor/letter_4bit.ssh", {}, "letter_4bit.png"},
      {"pigmentor/letter_8bit.ssh", {}, "letter_8bit.png"},
      {"pigmentor/painted_8bit.ssh", {}, "painted_8bit.png"},
      {"pigmentor/painted_24bit.ssh", {}, "painted_24bit.png"},
      {"pigmentor/painted_32bit.ssh", {"--image", "tga"}, "painted_32bit.tga"},
  };
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.file);
    grim::test::TempDir dir;
    // Everything goes below out, with the sample's own options placed before the file name.
    std::vector<std::string> args = {"x", "-q", "-C", "out"};
    args.insert(args.end(), sample.extract_options.begin(), sample.extract_options.end());
    args.push_back((kSamples / sample.file).string());
    const auto extracted = grimkit(args, dir.path());
    ASSERT_EQ(extracted.exit_code, 0) << extracted.err;
    // The output name has no extension, so nothing but --like tells pack which kind of file to
    // make.
    const auto packed = grimkit({"pack", "out/" + sample.extracted, "-o", "again", "--like",
                                 (kSamples / sample.file).string()},
                                dir.path());
    ASSERT_EQ(packed.exit_code, 0) << packed.err;
    // A successful pack is silent on both streams.
    EXPECT_EQ(packed.err, "");
    EXPECT_EQ(packed.out, "");
    EXPECT_TRUE(grim::test::read_file(dir / "again") == grim::test::read_file(kSamples / sample.file));
  }
}

TEST(PackProgram, AFolderBecomesAnArchiveThatUnbalerExtractsToTheSameTree) {
  grim::test::TempDir dir;
  // An empty folder and, below, an empty file: neither holds data that would show it was lost, so
  // only the comparison of the trees can tell.
  fs::create_directories(dir / "tree" / "maps" / "empty");
  fs::create_directories(dir / "tree" / "snd");
  grim::test::write_file(dir / "tree" / "readme.txt", std::string(5000, 'a') + "the end");
  grim::test::write_file(dir / "tree" / "maps" / "level1.map", Bytes(777, 0x5A));
  grim::test::write_file(dir / "tree" / "snd" / "empty.bin", Bytes{});
  Bytes noise(3000);
  // Each byte is bits 13 to 20 of the product, the same on every run and for a 32-bit or 64-bit
  // size_t: i = 1 gives 187, i = 2 gives 119. The bytes jump about, unlike the run of equal
  // letters in readme.txt.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  grim::test::write_file(dir / "tree" / "snd" / "noise.bin", noise);
  // The default level, no compression, and the fastest level must all unpack to the same tree.
  for (const std::vector<std::string>& level : std::vector<std::vector<std::string>>{{}, {"--store"}, {"--level", "1"}}) {
    std::vector<std::string> args = {"pack", "tree", "-o", "DATA.LNK"};
    args.insert(args.end(), level.begin(), level.end());
    const auto packed = grimkit(args, dir.path());
    ASSERT_EQ(packed.exit_code, 0) << packed.err;
    // Each round extracts into the same folder, so files left from the round before could stand in
    // for ones the new archive lacks. In the first round there is nothing to remove, which is no
    // error.
    fs::remove_all(dir / "VEZODUZA_extracted");
    const auto unbaled = grim::test::run_program(UNBALER_PATH, {"DATA.LNK"}, dir.path());
    ASSERT_EQ(unbaled.exit_code, 0) << unbaled.err;
    const auto want = grim::test::list_tree(dir / "tree");
    EXPECT_EQ(grim::test::list_tree(dir / "VEZODUZA_extracted"), want);
    for (const auto& entry : want) {
      // list_tree ends a folder's name with a slash; folders have no bytes to compare.
      if (entry.back() == '/') continue;
      EXPECT_TRUE(grim::test::read_file(dir / "VEZODUZA_extracted" / entry) == grim::test::read_file(dir / "tree" / entry))
          << entry;
    }
  }
  // Compressed, the archive is smaller than the stored one.
  ASSERT_EQ(grimkit({"pack", "tree", "-o", "small.LNK"}, dir.path()).exit_code, 0);
  ASSERT_EQ(grimkit({"pack", "tree", "-o", "stored.LNK", "--store"}, dir.path()).exit_code, 0);
  // The 5000 equal letters in readme.txt make sure there is something to save.
  EXPECT_LT(fs::file_size(dir / "small.LNK"), fs::file_size(dir / "stored.LNK"));
}

TEST(PackProgram, AnEditedSoundGoesBackIntoItsBankAndTheOthersStay) {
  grim::test::TempDir dir;
  ASSERT_EQ(grimkit({"x", "-q", "-C", "out", (kSamples / "soundsift/VOICE.SDT").string()}, dir.path()).exit_code, 0);
  // The first WAV, reversed: same length, other samples.
  std::vector<std::string> wavs;
  for (const auto& entry : fs::directory_iterator(dir / "out" / "VOICE"))
    if (entry.path().extension() == ".wav") wavs.push_back(entry.path().filename().string());
  ASSERT_FALSE(wavs.empty());
  // A directory is walked in no fixed order; sorting makes the edited sound the same one on every
  // run.
  std::sort(wavs.begin(), wavs.end());
  Bytes wav = grim::test::read_file(dir / "out" / "VOICE" / wavs[0]);
  // 12 bytes of RIFF header, 24 of fmt chunk and 8 of data chunk header.
  const std::size_t data = 44;  // fmt and data chunks of our WAV writer, no smpl
  ASSERT_GT(wav.size(), data + 4);
  std::reverse(wav.begin() + data, wav.end());
  // Reversing the bytes also turned each 16-bit sample round, so every pair is swapped back. Bytes
  // 01 02 03 04 become 04 03 02 01, then 03 04 01 02: the same two samples in the opposite order.
  for (std::size_t i = data; i + 1 < wav.size(); i += 2) std::swap(wav[i], wav[i + 1]);  // samples stay little-endian
  grim::test::write_file(dir / "out" / "VOICE" / wavs[0], wav);

  const auto packed = grimkit({"pack", "out/VOICE", "-o", "NEW.SDT", "--like", (kSamples / "soundsift/VOICE.SDT").string()},
                              dir.path());
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  // Extracting NEW.SDT gives a folder NEW, with the sounds under the same names as before, so the
  // two sets pair up by name.
  ASSERT_EQ(grimkit({"x", "-q", "-C", "again", "NEW.SDT"}, dir.path()).exit_code, 0);
  for (const auto& name : wavs) {
    const Bytes before = grim::test::read_file(dir / "out" / "VOICE" / name);
    const Bytes after = grim::test::read_file(dir / "again" / "NEW" / name);
    if (name == wavs[0]) {
      EXPECT_EQ(after.size(), before.size()) << name;  // re-encoded: as long, close but not equal
    } else {
      // Sounds that were not edited must come back exact; a second lossy encoding on the way could
      // show up here.
      EXPECT_TRUE(after == before) << name;
    }
  }
}

#if !defined(_WIN32)
// A link at a sound's name in the bank's folder, to a file outside it, is
// never read through: the pack stops naming it and writes nothing.
TEST(PackProgram, ALinkAtASoundsNameIsRefusedAndNothingIsWritten) {
  struct Case {
    std::vector<std::string> extract_options;
    std::string extension;  // of the sound file replaced by a link
  };
  // The refusal has to hold for both sound formats, since either may be packed.
  for (const Case& c : std::vector<Case>{{{}, ".wav"}, {{"--sound", "vag"}, ".vag"}}) {
    SCOPED_TRACE(c.extension);
    grim::test::TempDir dir;
    std::vector<std::string> args = {"x", "-q", "-C", "out"};
    args.insert(args.end(), c.extract_options.begin(), c.extract_options.end());
    args.push_back((kSamples / "soundsift/VOICE.SDT").string());
    ASSERT_EQ(grimkit(args, dir.path()).exit_code, 0);
    std::vector<std::string> sounds;
    for (const auto& entry : fs::directory_iterator(dir / "out" / "VOICE"))
      if (entry.path().extension() == c.extension) sounds.push_back(entry.path().filename().string());
    ASSERT_FALSE(sounds.empty());
    std::sort(sounds.begin(), sounds.end());
    const fs::path sound = dir / "out" / "VOICE" / sounds[0];
    // The sound itself is kept, only moved out of the folder. The link then leads to good data, so
    // the refusal can only come from its being a link.
    fs::rename(sound, dir / "outside");
    // A relative link is resolved from the folder it lies in, out/VOICE, so two steps up reach the
    // temporary folder.
    fs::create_symlink("../../outside", sound);
    // Taken once the link is in place, so the comparison at the end sees only what pack did, such
    // as an output file or a leftover temporary one.
    const auto before = grim::test::list_tree(dir.path());

    const auto packed = grimkit({"pack", "out/VOICE", "-o", "NEW.SDT", "--like", (kSamples / "soundsift/VOICE.SDT").string()},
                                dir.path());
    EXPECT_EQ(packed.exit_code, 1);
    EXPECT_EQ(packed.err, "grimkit: out/VOICE/" + sounds[0] +
                              ": it is not a regular file or a folder (a link, say), which pack never follows\n");
    EXPECT_EQ(packed.out, "");
    EXPECT_EQ(grim::test::list_tree(dir.path()), before);
  }
}
#endif

TEST(PackProgram, WrongCommandLinesAndSourcesAreRefusedAndNothingIsWritten) {
  grim::test::TempDir dir;
  fs::create_directories(dir / "tree");
  fs::create_directories(dir / "empty");
  grim::test::write_file(dir / "tree" / "a.txt", "a");
  grim::test::write_file(dir / "junk.bin", "not a game file");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::string hint = "Try 'grimkit --help' for more information.\n";
  // Status 2 is for a wrong command line and comes with the hint; status 1 is for a source or
  // output that cannot be used and comes without it. Paths are quoted as they were typed, so
  // empty/ keeps its slash. The table is not const, because the link case is added only where
  // links can be made.
  std::vector<Case> cases = {
      {{"pack", "tree"}, 2, "grimkit: pack needs -o OUTPUT\n" + hint},
      {{"pack", "-o", "x.LNK"}, 2, "grimkit: pack takes one folder or image to pack\n" + hint},
      {{"pack", "tree", "tree", "-o", "x.LNK"}, 2, "grimkit: pack takes one folder or image to pack\n" + hint},
      {{"pack", "tree", "-o", "x.LNK", "--store", "--level", "3"}, 2,
       "grimkit: options '--store' and '--level' cannot be used together\n" + hint},
      {{"pack", "tree", "-o", "x.LNK", "--level", "10"}, 2,
       "grimkit: option '--level' takes a level from 1 to 9, not '10'\n" + hint},
      {{"pack", "tree", "-o", "x.LNK", "--json"}, 2, "grimkit: option '--json' is not an option of pack\n" + hint},
      {{"pack", "tree", "-o", "x.LNK", "--nearest"}, 2,
       "grimkit: option '--nearest' is for textures and needs --like\n" + hint},
      {{"pack", "tree", "-o", "x.LNK", "--like", "junk.bin"}, 1,
       "grimkit: junk.bin: not a texture, archive or sound bank\n"},
      {{"pack", "missing", "-o", "x.LNK"}, 1, "grimkit: missing: No such file or directory\n"},
      {{"pack", "tree", "-o", "tree/a.txt"}, 1, "grimkit: tree/a.txt: it is one of the files being read\n"},
      {{"pack", "tree", "-o", "tree"}, 1, "grimkit: tree: Is a directory\n"},
      {{"pack", "tree", "-o", "nowhere/x.LNK"}, 1, "grimkit: nowhere/x.LNK: No such file or directory\n"},
      {{"pack", "empty", "-o", "x.ssh", "--like", (kSamples / "pigmentor/painted_8bit.ssh").string()}, 1,
       "grimkit: empty: nothing found to pack: no picture in it is named as an image of the texture (NN.png)\n"},
      {{"pack", "empty/", "-o", "x.SDT", "--like", (kSamples / "soundsift/VOICE.SDT").string()}, 1,
       "grimkit: empty/: nothing found to pack: no file in it is named as a sound of the bank\n"},
  };
#if !defined(_WIN32)
  fs::create_directories(dir / "linked");
  // The link's target exists, so the message is about the link and not about a missing file.
  fs::create_symlink("../junk.bin", dir / "linked" / "link");
  cases.push_back({{"pack", "linked", "-o", "x.LNK"}, 1,
                   "grimkit: linked/link: it is not a regular file or a folder (a link, say), which pack never follows\n"});
#endif
  // One listing serves all the cases, so every folder and link they use must be made before this
  // point.
  const auto before = grim::test::list_tree(dir.path());
  for (const Case& c : cases) {
    const auto run = grimkit(c.args, dir.path());
    EXPECT_EQ(run.exit_code, c.status) << c.args.back();
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(grim::test::list_tree(dir.path()), before);
  // The listing shows names, not contents, and one case gave this very file as the output, so its
  // bytes are checked too.
  EXPECT_EQ(grim::test::read_file(dir / "tree" / "a.txt"), Bytes{'a'});
}

// A tree as deep as Unbaler reads (256 folders below the packed folder) is
// packed and extracts whole; one folder deeper is refused with nothing
// written, since Unbaler would refuse the archive.
TEST(PackProgram, ATreeAsDeepAsUnbalerReadsIsPackedAndOneFolderDeeperIsRefused) {
  // The last depth allowed and the first one refused.
  for (const unsigned depth : {256u, 257u}) {
    SCOPED_TRACE(depth);
    grim::test::TempDir dir;
    fs::path deepest = dir / "tree";
    std::string inner;
    for (unsigned i = 0; i < depth; ++i) {
      deepest /= "d";
      // The same path as text with forward slashes, as the listing and the error message print it:
      // depth 2 would give d/d/.
      inner += "d/";
    }
    fs::create_directories(deepest);
    grim::test::write_file(deepest / "x.bin", "deepest");
    const auto packed = grimkit({"pack", "tree", "-o", "DATA.LNK"}, dir.path());
    EXPECT_EQ(packed.out, "");
    if (depth == 256) {
      ASSERT_EQ(packed.exit_code, 0) << packed.err;
      EXPECT_EQ(packed.err, "");
      const auto listed = grimkit({"list", "DATA.LNK"}, dir.path());
      EXPECT_EQ(listed.exit_code, 0) << listed.err;
      // The seven letters of deepest are kept uncompressed, so both sizes are 7.
      const std::string last = "7  7  stored  " + inner + "x.bin\n";
      // 256 folders and one file make 257 entries; the text compared is 30 characters long.
      EXPECT_EQ(listed.out.substr(0, 30), "DATA.LNK: archive, 257 entries");
      // Without this, a shorter output would make the subtraction below wrap round and substr
      // throw.
      ASSERT_GE(listed.out.size(), last.size());
      EXPECT_EQ(listed.out.substr(listed.out.size() - last.size()), last);
      const auto unbaled = grim::test::run_program(UNBALER_PATH, {"DATA.LNK"}, dir.path());
      ASSERT_EQ(unbaled.exit_code, 0) << unbaled.err;
#if !defined(_WIN32)  // the test's folder walk fails past 260 characters there; the programs do not
      EXPECT_EQ(grim::test::list_tree(dir / "VEZODUZA_extracted"), grim::test::list_tree(dir / "tree"));
      EXPECT_EQ(grim::test::read_file(dir / "VEZODUZA_extracted" / inner / "x.bin"),
                grim::test::read_file(deepest / "x.bin"));
#endif
    } else {
      EXPECT_EQ(packed.exit_code, 1);
      // The folder is named in full, from below the packed folder down to the one that is too
      // deep, with its closing slash.
      EXPECT_EQ(packed.err, "grimkit: tree: the folder " + inner + " lies more than 256 levels deep\n");
      EXPECT_FALSE(fs::exists(dir / "DATA.LNK"));
    }
  }
}

}  // namespace
