// extract in process, into the in-memory tree: what each kind of FILE
// becomes, the names, --deep, the selection, messages and statuses, and the
// same tree and messages for every number of jobs.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "platform/console.h"
#include "grimkit/extract.h"
#include "grimkit/extract_outputs.h"
#include "grimkit/texture_image.h"
#include "memory_tree.h"
#include "refpack_encoder.h"
#include "sdt_fixtures.h"
#include "ssh_fixture.h"
#include "tga_decode.h"
#include "texture_fixture.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using unbaler::fixtures::bytes_of;
using unbaler::fixtures::compressed_file;
using unbaler::fixtures::RefpackWriter;
using unbaler::fixtures::FixtureFile;
using unbaler::fixtures::FixtureFolder;
using unbaler::fixtures::stored_file;
namespace sdt_fx = soundsift::fixtures;

Bytes small_texture(int width = 6, int height = 5) {
  return pigmentor::fixtures::make_ssh(pigmentor::fixtures::ssh_32bit(pigmentor::fixtures::f_picture(width, height)));
}

sdt_fx::BankPlan small_bank_plan() {
  sdt_fx::BankPlan plan;
  plan.entries.push_back({.name = "HELLO.VAG", .formatCode = sdt_fx::kVag, .data = sdt_fx::vag_square_wave(3)});
  plan.entries.push_back({.name = "MUSIC", .formatCode = sdt_fx::kMp2, .data = sdt_fx::silent_mp2_frames(2)});
  plan.entries.push_back({.name = "BYE", .formatCode = sdt_fx::kVag, .sampleRate = 11025, .data = sdt_fx::vag_square_wave(1)});
  return plan;
}

// A RefPack entry whose first command copies from before the start.
FixtureFile damaged_stream(const std::string& name) {
  return FixtureFile{name, RefpackWriter(64).copy2("", 3, 5).stop().bytes(), 64};
}

// What the tree holds, each PNG and TGA read back by the tests' own readers
// (not the writers under test): its bytes give way to a text of what the
// reader saw ("png colour type 2, 6x5, RGBA " or "tga type 2, 6x5, RGBA ")
// followed by the RGBA pixels, top row first. A file that the reader
// refuses becomes its complaint.
Bytes picture_description(const std::string& kind, int type, const pigmentor::fixtures::Picture& picture) {
  const std::string head = kind + " " + (kind == "png" ? "colour type " : "type ") + std::to_string(type) + ", " +
                           std::to_string(picture.width) + "x" + std::to_string(picture.height) + ", RGBA ";
  Bytes bytes(head.begin(), head.end());
  bytes.insert(bytes.end(), picture.rgba.begin(), picture.rgba.end());
  return bytes;
}

std::map<std::string, Bytes> pictures_read_back(const std::map<std::string, Bytes>& files) {
  std::map<std::string, Bytes> seen = files;
  for (auto& [name, bytes] : seen) {
    const std::string suffix = name.size() > 4 ? name.substr(name.size() - 4) : "";
    if (suffix == ".png") {
      const auto png = grimkit::fixtures::decode_png(bytes);
      bytes = png.ok ? picture_description("png", static_cast<int>(png.colourType), png.picture)
                     : bytes_of("png refused: " + png.error);
    } else if (suffix == ".tga") {
      const auto tga = pigmentor::fixtures::decode_tga(bytes);
      bytes = tga.ok ? picture_description("tga", tga.imageType, tga.picture) : bytes_of("tga refused: " + tga.error);
    }
  }
  return seen;
}

// The 6 x 5 letter of small_texture(), every alpha 0xFF: an RGB PNG.
Bytes small_texture_png() { return picture_description("png", 2, pigmentor::fixtures::f_picture(6, 5)); }

// The WAV of vag_square_wave(blocks), made by hand: shift 0 and filter 0
// play each nibble as it is, +7 or -7 at the top of 16 bits (0x7000 and
// 0x9000), 28 samples a block, the blocks alternating; no loop flags, so no
// smpl chunk. Mono, 16-bit PCM at `rate`.
Bytes square_wave_wav(std::size_t blocks, std::uint32_t rate) {
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(blocks * 28 * 2);
  Bytes wav;
  auto text = [&](const char* four) {
    for (int n = 0; n < 4; ++n) wav.push_back(static_cast<std::uint8_t>(four[n]));
  };
  auto u16 = [&](std::uint32_t v) {
    wav.push_back(static_cast<std::uint8_t>(v));
    wav.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  text("RIFF"); u32(36 + data_bytes); text("WAVE");
  text("fmt "); u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
  text("data"); u32(data_bytes);
  for (std::size_t block = 0; block < blocks; ++block)
    for (int n = 0; n < 28; ++n) u16(block % 2 == 0 ? 0x7000 : 0x9000);
  return wav;
}

// Input FILEs in a temporary folder, extracted into a MemoryTree.
class Extraction {
 public:
  std::string input(const std::string& name, const Bytes& bytes) {
    grim::test::write_file(dir_ / name, bytes);
    return (dir_ / name).string();
  }

  int run(const std::vector<std::string>& files, grimkit::Options options = {}) {
    options.command = grimkit::Command::extract;
    options.files = files;
    if (options.jobs == 0) options.jobs = 1;
    return grimkit::extract_into(tree, options, console);
  }

  grim::test::TempDir dir_;
  grim::testing::MemoryTree tree;
  grim::CapturedConsole console;
};

TEST(ExtractNames, StemsOfInputsImagesAndSounds) {
  const std::pair<const char*, const char*> stems[] = {
      {"snd/VOICE.SDT", "VOICE"}, {"DATA.LNK", "DATA"},  {"a/b/tex.fsh.ssh", "tex.fsh"},
      {"noext", "noext"},         {"dir/.LNK", ".LNK"}, {"x/", ""},
  };
  for (const auto& [path, stem] : stems) EXPECT_EQ(grimkit::output_stem(path), stem) << path;

  grimkit::TextureImageInfo image;
  image.index = 7;
  image.tag = {'w', 'a', 'l', 'l'};
  EXPECT_EQ(grimkit::texture_image_stem(image, 8), "7-wall");
  EXPECT_EQ(grimkit::texture_image_stem(image, 11), "07-wall");
  EXPECT_EQ(grimkit::texture_image_stem(image, 101), "007-wall");
  const std::pair<std::array<std::uint8_t, 4>, const char*> tags[] = {
      {{'a', 'b', 0, 0}, "ab"},     {{'A', '_', '-', '.'}, "A_-."}, {{'0', '1', '2', '3'}, "0123"},
      {{0, 0, 0, 0}, ""},           {{'a', '/', 'b', 0}, ""},       {{'a', ' ', 'b', 0}, ""},
      {{'a', 0x80, 0, 0}, ""},      {{'a', ':', 0, 0}, ""},         {{'a', '\\', 0, 0}, ""},
      {{'a', '*', 0, 0}, ""},
  };
  for (const auto& [tag, safe] : tags) EXPECT_EQ(grimkit::safe_tag(tag), safe) << safe;
  image.tag = {'a', '?', 0, 0};
  EXPECT_EQ(grimkit::texture_image_stem(image, 8), "7");

  grimkit::BankEntry vag;
  vag.name = "HELLO";
  vag.file_name = "HELLO.vag";
  vag.vag = true;
  EXPECT_EQ(grimkit::bank_file_name(vag, grimkit::SoundFormat::wav), "HELLO.wav");
  EXPECT_EQ(grimkit::bank_file_name(vag, grimkit::SoundFormat::vag), "HELLO.vag");
  grimkit::BankEntry mp2 = vag;
  mp2.vag = false;
  mp2.file_name = "HELLO.mp2";
  EXPECT_EQ(grimkit::bank_file_name(mp2, grimkit::SoundFormat::wav), "HELLO.mp2");
}

TEST(Extract, ArchiveBecomesItsTreeInAFolderOfItsName) {
  Extraction x;
  const Bytes raw = bytes_of("stored as it is");
  const Bytes packed = bytes_of("abcabcabcabcabcabcabcabcabcabc, packed");
  FixtureFolder root;
  root.files = {stored_file("top.txt", raw)};
  FixtureFolder maps{"maps", {compressed_file("level1.map", packed), stored_file("empty.bin", {})}, {}};
  maps.folders.push_back(FixtureFolder{"nothing", {}, {}});
  root.folders = {maps};
  const std::string path = x.input("DATA.LNK", unbaler::fixtures::build_archive(root));
  grimkit::Options options;
  options.verbose = true;
  options.directory = "out";
  EXPECT_EQ(x.run({path}, options), 0);
  EXPECT_EQ(x.tree.folders, (std::set<std::string>{"", "DATA", "DATA/maps", "DATA/maps/nothing"}));
  EXPECT_EQ(x.tree.files, (std::map<std::string, Bytes>{
                              {"DATA/top.txt", raw}, {"DATA/maps/level1.map", packed}, {"DATA/maps/empty.bin", {}}}));
  EXPECT_EQ(x.console.out_text, "out/DATA/top.txt\nout/DATA/maps/level1.map\nout/DATA/maps/empty.bin\n");
  EXPECT_EQ(x.console.err_text, "");
}

TEST(Extract, BankBecomesOneFilePerSoundInEachSoundMode) {
  const sdt_fx::BankPlan plan = small_bank_plan();
  const Bytes bank = sdt_fx::build_bank(plan).bytes;
  {
    Extraction x;
    grimkit::Options options;
    options.sound = grimkit::SoundFormat::vag;
    EXPECT_EQ(x.run({x.input("VOICE.SDT", bank)}, options), 0);
    std::map<std::string, Bytes> expected;
    for (const auto& entry : plan.entries) expected["VOICE/" + sdt_fx::expected_file_name(entry)] = sdt_fx::expected_file(entry);
    EXPECT_EQ(x.tree.files, expected);
  }
  {
    Extraction x;
    grimkit::Options options;
    options.verbose = true;
    EXPECT_EQ(x.run({x.input("VOICE.SDT", bank)}, options), 0);
    EXPECT_EQ(x.tree.files, (std::map<std::string, Bytes>{
                                {"VOICE/HELLO.wav", square_wave_wav(3, 22050)},
                                {"VOICE/MUSIC.mp2", plan.entries[1].data},
                                {"VOICE/BYE.wav", square_wave_wav(1, 11025)}}));
    EXPECT_EQ(x.console.out_text, "VOICE/HELLO.wav\nVOICE/MUSIC.mp2\nVOICE/BYE.wav\n");
  }
}

TEST(Extract, TextureWithOneImageBecomesOneFileBesideTheOthers) {
  Extraction x;
  const Bytes texture = small_texture();
  grimkit::Options options;
  EXPECT_EQ(x.run({x.input("wall.ssh", texture)}, options), 0);
  EXPECT_EQ(pictures_read_back(x.tree.files), (std::map<std::string, Bytes>{{"wall.png", small_texture_png()}}));
  EXPECT_EQ(x.tree.folders, (std::set<std::string>{""}));

  Extraction tga;
  options.image = grimkit::ImageFormat::tga;
  EXPECT_EQ(tga.run({tga.input("wall.ssh", texture)}, options), 0);
  // As-is: 32-bit pixels stay truecolor, uncompressed (type 2).
  EXPECT_EQ(pictures_read_back(tga.tree.files),
            (std::map<std::string, Bytes>{
                {"wall.tga", picture_description("tga", 2, pigmentor::fixtures::f_picture(6, 5))}}));
}

// Several images: a folder of the texture's name with one file per image,
// named by index (as wide as the largest) and the tag when it is safe; a
// damaged image is reported and the others are still written.
TEST(Extract, TextureWithSeveralImagesBecomesAFolderOfNumberedFiles) {
  std::vector<grimkit::fixtures::DirectoryImage> images;
  const std::array<std::uint8_t, 4> tags[] = {
      {'w', 'a', 'l', 'l'}, {'a', '/', 'b', 0}, {'o', 'k', '_', '1'}, {0, 0, 0, 0}, {'x', ' ', 'y', 0}, {'d', 0, 0, 0},
      {'e', 0, 0, 0},       {'f', 0, 0, 0},     {'g', 0, 0, 0},       {'h', 0, 0, 0}, {'L', 'A', 'S', 'T'},
  };
  for (std::size_t i = 0; i < std::size(tags); ++i) {
    const auto picture = pigmentor::fixtures::f_picture(3 + static_cast<int>(i), 2);
    images.push_back({tags[i], pigmentor::fixtures::ssh_32bit(picture)});
  }
  Bytes texture = grimkit::fixtures::make_multi_ssh(images);
  // The file: 16 bytes of header, 11 directory entries of 8, and image i's
  // block of 16 + (3 + i) * 2 * 4 bytes: 104 + 176 + 8 * 88 = 984 bytes.
  const std::string kImage5Error =
      "image 5 is truncated: the image header needs 16 bytes from offset 2147483632, the file holds 984";
  sdt_fx::set_u32(texture, grimkit::fixtures::image_offset_field(5), 0x7FFFFFF0);  // image 5 lies outside the file

  Extraction x;
  grimkit::Options options;
  options.verbose = true;
  options.excludes = {"0[2-3]*"};
  const std::string path = x.input("walls.ssh", texture);
  EXPECT_EQ(x.run({path}, options), 1);
  std::vector<grimkit::TextureImageInfo> listed;
  std::string error;
  ASSERT_TRUE(grimkit::list_texture_images(texture, listed, error)) << error;
  ASSERT_EQ(listed.size(), 11u);
  EXPECT_EQ(listed[5].error, kImage5Error);
  // Image i is the letter at 3 + i by 2, every alpha 0xFF: an RGB PNG.
  auto png = [](int index) { return picture_description("png", 2, pigmentor::fixtures::f_picture(3 + index, 2)); };
  EXPECT_EQ(pictures_read_back(x.tree.files), (std::map<std::string, Bytes>{{"walls/00-wall.png", png(0)},
                                                        {"walls/01.png", png(1)},
                                                        {"walls/04.png", png(4)},
                                                        {"walls/06-e.png", png(6)},
                                                        {"walls/07-f.png", png(7)},
                                                        {"walls/08-g.png", png(8)},
                                                        {"walls/09-h.png", png(9)},
                                                        {"walls/10-LAST.png", png(10)}}));
  EXPECT_EQ(x.console.err_text, "grimkit: " + path + ": " + kImage5Error + "\n");  // the image named once
  EXPECT_EQ(x.console.out_text,
            "walls/00-wall.png\nwalls/01.png\nwalls/04.png\nwalls/06-e.png\nwalls/07-f.png\nwalls/08-g.png\n"
            "walls/09-h.png\nwalls/10-LAST.png\n");
}

// An archive holding a texture, a bank and an archive: --deep converts the
// first two where they lie; the archive inside stays as it is.
FixtureFolder deep_tree(const Bytes& texture, const Bytes& bank, const Bytes& inner_archive) {
  FixtureFolder root;
  root.files = {stored_file("inner.LNK", inner_archive), stored_file("top.ssh", texture)};
  root.folders = {FixtureFolder{"tex", {compressed_file("wall.ssh", texture)}, {}},
                  FixtureFolder{"snd", {stored_file("V.SDT", bank), stored_file("readme", bytes_of("hi"))}, {}}};
  return root;
}

TEST(Extract, DeepConvertsTexturesAndBanksInsideAnArchive) {
  const Bytes texture = small_texture();
  const sdt_fx::BankPlan plan = small_bank_plan();
  const Bytes bank = sdt_fx::build_bank(plan).bytes;
  FixtureFolder inner;
  inner.files = {stored_file("x", bytes_of("x"))};
  const Bytes inner_archive = unbaler::fixtures::build_archive(inner);
  const Bytes archive = unbaler::fixtures::build_archive(deep_tree(texture, bank, inner_archive));

  Extraction deep;
  grimkit::Options options;
  options.deep = true;
  EXPECT_EQ(deep.run({deep.input("GAME.LNK", archive)}, options), 0);
  EXPECT_EQ(pictures_read_back(deep.tree.files), (std::map<std::string, Bytes>{
                                 {"GAME/inner.LNK", inner_archive},
                                 {"GAME/top.png", small_texture_png()},
                                 {"GAME/tex/wall.png", small_texture_png()},
                                 {"GAME/snd/V/HELLO.wav", square_wave_wav(3, 22050)},
                                 {"GAME/snd/V/MUSIC.mp2", plan.entries[1].data},
                                 {"GAME/snd/V/BYE.wav", square_wave_wav(1, 11025)},
                                 {"GAME/snd/readme", bytes_of("hi")}}));
  EXPECT_EQ(deep.tree.folders, (std::set<std::string>{"", "GAME", "GAME/tex", "GAME/snd", "GAME/snd/V"}));

  Extraction flat;
  EXPECT_EQ(flat.run({flat.input("GAME.LNK", archive)}), 0);
  EXPECT_EQ(flat.tree.files, (std::map<std::string, Bytes>{{"GAME/inner.LNK", inner_archive},
                                                           {"GAME/top.ssh", texture},
                                                           {"GAME/tex/wall.ssh", texture},
                                                           {"GAME/snd/V.SDT", bank},
                                                           {"GAME/snd/readme", bytes_of("hi")}}));
}

// Only the selected entries are written, and only the folders they need.
TEST(Extract, SelectionWritesOnlyWhatMatchesAndTheFoldersOnTheWay) {
  FixtureFolder root;
  root.files = {stored_file("a.txt", bytes_of("a")), stored_file("b.bin", bytes_of("b"))};
  root.folders = {
      FixtureFolder{"maps",
                    {stored_file("m1.map", bytes_of("1")), stored_file("m2.bin", bytes_of("2"))},
                    {FixtureFolder{"deep", {stored_file("m3.map", bytes_of("3"))}, {FixtureFolder{"empty", {}, {}}}}}},
      FixtureFolder{"snd", {stored_file("s.sdt", bytes_of("s"))}, {}},
  };
  const Bytes archive = unbaler::fixtures::build_archive(root);
  struct Row {
    std::vector<std::string> includes;
    std::vector<std::string> excludes;
    std::set<std::string> files;
    std::set<std::string> folders;
  };
  const Row rows[] = {
      {{"*.txt"}, {}, {"D/a.txt"}, {"", "D"}},
      {{"**/*.map"}, {}, {"D/maps/m1.map", "D/maps/deep/m3.map"}, {"", "D", "D/maps", "D/maps/deep"}},
      {{"maps/?1.*"}, {}, {"D/maps/m1.map"}, {"", "D", "D/maps"}},
      {{"[ab].*"}, {"*.bin"}, {"D/a.txt"}, {"", "D"}},
      {{"maps"}, {"**/deep"}, {"D/maps/m1.map", "D/maps/m2.bin"}, {"", "D", "D/maps"}},
      {{}, {"maps", "*.bin"}, {"D/a.txt", "D/snd/s.sdt"}, {"", "D", "D/snd"}},
      // a selected empty folder is made
      {{"**/empty"}, {}, {}, {"", "D", "D/maps", "D/maps/deep", "D/maps/deep/empty"}},
  };
  for (const auto& row : rows) {
    Extraction x;
    grimkit::Options options;
    options.includes = row.includes;
    options.excludes = row.excludes;
    EXPECT_EQ(x.run({x.input("D.LNK", archive)}, options), 0);
    std::set<std::string> files;
    for (const auto& [path, bytes] : x.tree.files) files.insert(path);
    const std::string label = ::testing::PrintToString(row.includes) + " " + ::testing::PrintToString(row.excludes);
    EXPECT_EQ(files, row.files) << label;
    EXPECT_EQ(x.tree.folders, row.folders) << label;
  }
}

TEST(Extract, SoundsAreSelectedByTheirFileNameWithoutExtension) {
  Extraction x;
  grimkit::Options options;
  options.includes = {"H*", "M?SIC"};
  options.excludes = {"*.mp2"};  // the extension is not part of the name matched
  EXPECT_EQ(x.run({x.input("VOICE.SDT", sdt_fx::build_bank(small_bank_plan()).bytes)}, options), 0);
  std::set<std::string> files;
  for (const auto& [path, bytes] : x.tree.files) files.insert(path);
  EXPECT_EQ(files, (std::set<std::string>{"VOICE/HELLO.wav", "VOICE/MUSIC.mp2"}));
}

// Every FILE and entry that can be handled is, whatever failed before it;
// the status says that something failed.
TEST(Extract, FailuresAreReportedAndTheRestIsStillWritten) {
  Extraction x;
  FixtureFolder root;
  root.files = {stored_file("good1", bytes_of("1")), damaged_stream("broken.bin"), stored_file("good2", bytes_of("2"))};
  const std::string archive = x.input("A.LNK", unbaler::fixtures::build_archive(root));
  const std::string junk = x.input("junk.bin", bytes_of("not any kind of file"));
  const std::string missing = (x.dir_ / "missing.LNK").string();
  const std::string texture = x.input("t.ssh", small_texture());
  EXPECT_EQ(x.run({junk, archive, missing, texture}), 1);
  EXPECT_EQ(x.tree.files.size(), 3u);
  EXPECT_EQ(x.tree.files.count("A/good1") + x.tree.files.count("A/good2") + x.tree.files.count("t.png"), 3u);
  const Bytes image = unbaler::fixtures::build_archive(root);  // the entries point into it
  std::vector<grimkit::ArchiveEntry> entries;
  std::string error;
  ASSERT_TRUE(grimkit::list_archive(image, entries, error));
  Bytes unused;
  ASSERT_FALSE(grimkit::unpack_archive_entry(entries[1], unused, error));
  EXPECT_EQ(x.console.err_text, "grimkit: " + junk + ": not a texture, archive or sound bank\n" +
                                    "grimkit: " + archive + ": broken.bin: " + error + "\n" +
                                    "grimkit: " + missing + ": No such file or directory\n");
}

TEST(Extract, OutputFailuresNameTheOutputAndAFolderFailsOnce) {
  FixtureFolder root;
  root.folders = {FixtureFolder{"sub", {stored_file("a", bytes_of("a")), stored_file("b", bytes_of("b"))}, {}}};
  root.files = {stored_file("top", bytes_of("t")), stored_file("second", bytes_of("s"))};
  Extraction x;
  const std::string archive = x.input("A.LNK", unbaler::fixtures::build_archive(root));
  using Step = grim::testing::MemoryTree::Step;
  x.tree.failures = {{Step::make_folder, "A/sub", "Permission denied"},
                     {Step::create_file, "A/top", "Input/output error"}};  // a full disk ends the FILE instead
  x.tree.inputs = {"A/second"};
  grimkit::Options options;
  options.directory = "out/";
  EXPECT_EQ(x.run({archive}, options), 1);
  EXPECT_EQ(x.console.err_text,
            "grimkit: out/A/top: Input/output error\n"
            "grimkit: out/A/second: it is one of the files being read\n"
            "grimkit: out/A/sub: Permission denied\n");
  EXPECT_TRUE(x.tree.files.empty());
}

// With the progress line on, every message stands on a line of its own: the
// line is erased before each, and at the end. Without the drawings the text
// is that of a run without the line.
TEST(Extract, ProgressLineMakesWayForMessagesAndIsGoneAtTheEnd) {
  FixtureFolder root;
  for (int i = 0; i < 30; ++i) root.files.push_back(stored_file("f" + std::to_string(i), bytes_of("x")));
  root.files[20] = damaged_stream("bad");
  root.folders = {FixtureFolder{"folders", {}, {}}, FixtureFolder{"count", {}, {}}, FixtureFolder{"not", {}, {}}};
  Extraction x;
  const std::string archive = x.input("A.LNK", unbaler::fixtures::build_archive(root));
  Extraction plain;
  EXPECT_EQ(plain.run({archive}), 1);

  grimkit::Options options;
  options.command = grimkit::Command::extract;
  options.files = {archive};
  options.jobs = 4;
  std::chrono::steady_clock::time_point now{};
  grimkit::ExtractSettings settings;
  settings.progress = true;
  settings.clock = [&now] { return now += std::chrono::milliseconds(40); };
  EXPECT_EQ(grimkit::extract_into(x.tree, options, x.console, settings), 1);
  EXPECT_EQ(x.tree.files, plain.tree.files);

  // A drawing is "\r" and the line, an erasing "\r", spaces and "\r"; after
  // a drawing comes the next drawing or an erasing, never other text.
  std::string err = x.console.err_text;
  std::size_t drawings = 0;
  for (std::size_t at = err.find('\r'); at != std::string::npos; at = err.find('\r', at)) {
    const std::size_t end = err.find('\r', at + 1);
    ASSERT_NE(end, std::string::npos) << "the line is left standing at the end";
    const std::string between = err.substr(at + 1, end - at - 1);
    if (between.find_first_not_of(' ') == std::string::npos) {
      err.erase(at, end + 1 - at);
    } else {
      ASSERT_EQ(between.find('\n'), std::string::npos) << "text right behind the line: " << between;
      EXPECT_NE(between.find(" of 33 entries, "), std::string::npos) << between;
      err.erase(at, end - at);
      ++drawings;
    }
  }
  EXPECT_GE(drawings, 3u);
  EXPECT_EQ(err, plain.console.err_text);
}

// A FILE stops at the output that would take it past its budget; the next
// FILE has a budget of its own.
TEST(Extract, EachFileStopsAtItsOutputBudget) {
  FixtureFolder root;
  for (const char* name : {"a", "b", "c", "d"}) root.files.push_back(stored_file(name, Bytes(10, 'x')));
  Extraction x;
  const std::string first = x.input("ONE.LNK", unbaler::fixtures::build_archive(root));
  const std::string second = x.input("TWO.LNK", unbaler::fixtures::build_archive(root));
  grimkit::Options options;
  options.command = grimkit::Command::extract;
  options.files = {first, second};
  options.jobs = 3;
  grimkit::ExtractSettings settings;
  settings.output_budget = 25;
  EXPECT_EQ(grimkit::extract_into(x.tree, options, x.console, settings), 1);
  std::set<std::string> files;
  for (const auto& [path, bytes] : x.tree.files) files.insert(path);
  EXPECT_EQ(files, (std::set<std::string>{"ONE/a", "ONE/b", "TWO/a", "TWO/b"}));
  const auto size = std::to_string(unbaler::fixtures::build_archive(root).size());
  const std::string why = ": c: stopping: the files would take more than 25 bytes, the most that a file of " + size +
                          " bytes may write\n";
  EXPECT_EQ(x.console.err_text, "grimkit: " + first + why + "grimkit: " + second + why);
}

// A tree of many entries with textures and banks inside, some of them
// damaged: the files, their bytes and every message are the same whatever
// the number of jobs.
FixtureFolder many_entries(std::size_t count) {
  const Bytes texture = small_texture(3, 2);
  const Bytes bank = sdt_fx::build_bank(small_bank_plan()).bytes;
  sdt_fx::BankPlan damaged_plan = small_bank_plan();
  damaged_plan.entries[1].dataSize = 1u << 20;  // more data than the bank holds
  const Bytes damaged_bank = sdt_fx::build_bank(damaged_plan).bytes;
  FixtureFolder root;
  for (std::size_t folder = 0; folder * 500 < count; ++folder) {
    FixtureFolder sub{"f" + std::to_string(folder), {}, {}};
    for (std::size_t i = folder * 500; i < std::min(count, folder * 500 + 500); ++i) {
      const std::string name = "e" + std::to_string(i);
      switch (i % 10) {
        case 0: sub.files.push_back(compressed_file(name + ".ssh", texture)); break;
        case 1: sub.files.push_back(stored_file(name + ".SDT", bank)); break;
        case 2: sub.files.push_back(stored_file(name + ".ssh", Bytes{'S', 'H', 'P', 'S', 1})); break;
        case 3: sub.files.push_back(damaged_stream(name + ".bin")); break;
        case 4: sub.files.push_back(stored_file(name + ".SDT", damaged_bank)); break;
        default: sub.files.push_back(compressed_file(name + ".txt", sdt_fx::patterned(200 + i % 97, static_cast<std::uint8_t>(i))));
      }
    }
    root.folders.push_back(std::move(sub));
  }
  return root;
}

TEST(Extract, SameTreeAndMessagesForEveryNumberOfJobs) {
  Extraction source;
  const std::string archive = source.input("BIG.LNK", unbaler::fixtures::build_archive(many_entries(5000)));
  const std::string texture = source.input("t.ssh", small_texture());
  struct Outcome {
    int status;
    std::map<std::string, Bytes> files;
    std::set<std::string> folders;
    std::string messages;
  };
  auto run = [&](unsigned jobs) {
    Extraction x;
    grimkit::Options options;
    options.deep = true;
    options.verbose = true;
    options.jobs = jobs;
    options.excludes = {"f9/e499?.*"};
    const int status = x.run({archive, texture}, options);
    return Outcome{status, x.tree.files, x.tree.folders, x.console.both_text};
  };
  const Outcome one = run(1);
  // Each ten entries give five plain files, a picture, a bank's three sounds
  // and two of a damaged bank's (and three messages); the pattern excludes
  // the last ten; the texture FILE gives one more.
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.files.size(), 499u * 11u + 1u);
  EXPECT_EQ(one.files.count("BIG/f0/e0.png"), 1u);
  EXPECT_EQ(one.files.count("BIG/f0/e1/HELLO.wav"), 1u);
  EXPECT_EQ(one.files.count("BIG/f9/e4990.png"), 0u);
  EXPECT_EQ(one.files.count("t.png"), 1u);
  for (unsigned jobs : {2u, 32u}) {
    const Outcome many = run(jobs);
    EXPECT_EQ(many.status, one.status) << jobs;
    EXPECT_TRUE(many.files == one.files) << jobs << " jobs: another tree";
    EXPECT_EQ(many.folders, one.folders) << jobs;
    EXPECT_EQ(many.messages, one.messages) << jobs;
  }
}

}  // namespace
