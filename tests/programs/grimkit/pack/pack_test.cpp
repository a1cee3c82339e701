// grimkit pack in memory: a folder tree becomes an archive, a bank's folder
// a bank, pictures a texture, each read through an input tree and written
// through a file replacer in memory; what it lists and reads, and every
// refusal with its text and status.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "memory_files.h"
#include "platform/console.h"
#include "grimkit/entries.h"
#include "grimkit/options.h"
#include "grimkit/pack.h"
#include "grimkit/texture_image.h"
#include "sdt_fixtures.h"
#include "ssh_fixture.h"
#include "texture_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using grim::testing::MemoryFiles;
namespace sdt_fixtures = soundsift::fixtures;

struct Packed {
  int status = -1;
  std::string err;
  std::string out;
};

Packed pack(MemoryFiles& files, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "pack");
  grimkit::Options options;
  std::string error;
  EXPECT_TRUE(grimkit::parse_command_line(arguments, options, error)) << error;
  grim::CapturedConsole console;
  const int status = grimkit::pack_with(options, files, files, console);
  return {status, console.err_text, console.out_text};
}

Bytes text(const std::string& words) { return Bytes(words.begin(), words.end()); }

// Every file of an archive by its path, with its unpacked bytes; folders as "path/".
std::map<std::string, Bytes> archive_contents(const Bytes& archive) {
  std::vector<grimkit::ArchiveEntry> entries;
  std::string error;
  EXPECT_TRUE(grimkit::list_archive(archive, entries, error)) << error;
  std::map<std::string, Bytes> contents;
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.error, "") << entry.path;
    Bytes bytes;
    if (!entry.folder) {
      EXPECT_TRUE(grimkit::unpack_archive_entry(entry, bytes, error)) << entry.path << ": " << error;
    }
    contents[entry.path] = bytes;
  }
  return contents;
}

// The tree the archive tests pack.
void plant_tree(MemoryFiles& files) {
  files.files["tree/readme.txt"] = text(std::string(3000, 'a') + "the end");
  files.files["tree/maps/level1.map"] = Bytes(777, 0x5A);
  files.files["tree/snd/empty.bin"] = {};
  files.folders.insert("tree/maps/empty");
}

TEST(Pack, AFolderTreeBecomesAnArchiveOfTheSameTree) {
  for (const std::vector<std::string>& level : std::vector<std::vector<std::string>>{{}, {"--store"}, {"--level", "1"}}) {
    for (const std::string root : {"tree", "tree/"}) {
      SCOPED_TRACE(root + (level.empty() ? "" : " " + level[0]));
      MemoryFiles files;
      plant_tree(files);
      std::vector<std::string> arguments = {root, "-o", "DATA.LNK"};
      arguments.insert(arguments.end(), level.begin(), level.end());
      const Packed packed = pack(files, arguments);
      ASSERT_EQ(packed.status, 0) << packed.err;
      EXPECT_EQ(packed.err, "");
      EXPECT_EQ(packed.out, "");
      ASSERT_EQ(files.written.count("DATA.LNK"), 1u);
      const std::map<std::string, Bytes> want = {
          {"readme.txt", files.files["tree/readme.txt"]}, {"maps/", {}}, {"maps/level1.map", Bytes(777, 0x5A)},
          {"maps/empty/", {}}, {"snd/", {}}, {"snd/empty.bin", {}}};
      EXPECT_EQ(archive_contents(files.written["DATA.LNK"]), want);
      // Each folder listed once, each file read once, by the path below the root.
      EXPECT_EQ(files.listed, (std::vector<std::string>{"tree", "tree/maps", "tree/maps/empty", "tree/snd"}));
      EXPECT_EQ(files.read,
                (std::vector<std::string>{"tree/maps/level1.map", "tree/readme.txt", "tree/snd/empty.bin"}));
    }
  }
}

TEST(Pack, AnArchivePackedLikeItsOriginalFromItsOwnTreeIsTheOriginal) {
  using namespace unbaler::fixtures;
  FixtureFolder root;
  root.files = {stored_file("a.txt", text("plain words")), compressed_file("b.bin", Bytes(500, 7))};
  FixtureFolder maps;
  maps.name = "maps";
  maps.files = {stored_file("m.map", text("map"))};
  root.folders = {maps};
  const Bytes original = build_archive(root);
  MemoryFiles files;
  files.files["orig/DATA.LNK"] = original;
  files.files["x/a.txt"] = text("plain words");
  files.files["x/b.bin"] = Bytes(500, 7);
  files.files["x/maps/m.map"] = text("map");
  const Packed same = pack(files, {"x", "-o", "again.LNK", "--like", "orig/DATA.LNK"});
  ASSERT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.err, "");
  EXPECT_TRUE(files.written["again.LNK"] == original);
  EXPECT_EQ(files.read.front(), "orig/DATA.LNK");  // the original first, as the user named it

  files.files["x/maps/m.map"] = text("an edited map");
  const Packed edited = pack(files, {"x", "-o", "edited.LNK", "--like", "orig/DATA.LNK"});
  ASSERT_EQ(edited.status, 0) << edited.err;
  EXPECT_EQ(archive_contents(files.written["edited.LNK"]),
            (std::map<std::string, Bytes>{{"a.txt", text("plain words")}, {"b.bin", Bytes(500, 7)}, {"maps/", {}},
                                          {"maps/m.map", text("an edited map")}}));
}

// The bank of the bank tests: two sounds, one of them named into a folder.
sdt_fixtures::Bank test_bank() {
  sdt_fixtures::BankPlan plan;
  plan.entries = {{.name = "HELLO", .formatCode = sdt_fixtures::kVag, .data = sdt_fixtures::vag_square_wave(3)},
                  {.name = "TUNE", .formatCode = sdt_fixtures::kMp2, .data = sdt_fixtures::silent_mp2_frames(2)},
                  {.name = "sub/DEEP", .formatCode = sdt_fixtures::kMp2, .data = sdt_fixtures::silent_mp2_frames(1)},
                  {.name = "sub/LOW", .formatCode = sdt_fixtures::kMp2, .data = sdt_fixtures::silent_mp2_frames(1)}};
  return sdt_fixtures::build_bank(plan);
}

std::map<std::string, Bytes> bank_data(const Bytes& bank) {
  sdt::BankLayout layout;
  std::vector<grimkit::BankEntry> entries;
  std::string error;
  EXPECT_TRUE(grimkit::list_bank(bank, layout, entries, error)) << error;
  std::map<std::string, Bytes> data;
  for (const auto& entry : entries) data[entry.name] = Bytes(entry.data.begin(), entry.data.end());
  return data;
}

TEST(Pack, ABankTakesTheFilesOfItsFolderAndListsEachFolderOnce) {
  const Bytes original = test_bank().bytes;
  MemoryFiles files;
  files.files["VOICE.SDT"] = original;
  const Bytes tune = sdt_fixtures::silent_mp2_frames(3);
  const Bytes deep = sdt_fixtures::silent_mp2_frames(4);
  Bytes hello(48, 0);
  hello[0] = 'V', hello[1] = 'A', hello[2] = 'G', hello[3] = 'p';
  const Bytes hello_data = sdt_fixtures::vag_square_wave(5);
  hello.insert(hello.end(), hello_data.begin(), hello_data.end());
  files.files["snd/HELLO.vag"] = hello;
  files.files["snd/TUNE.mp2"] = tune;
  files.files["snd/sub/DEEP.mp2"] = deep;
  files.files["snd/notes.txt"] = text("mine");
  const Packed packed = pack(files, {"snd/", "-o", "NEW.SDT", "--like", "VOICE.SDT"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.err, "grimkit: snd/notes.txt: no entry of the bank takes this file; left out\n");
  const std::map<std::string, Bytes> before = bank_data(original);
  EXPECT_EQ(bank_data(files.written["NEW.SDT"]),
            (std::map<std::string, Bytes>{{"HELLO", hello_data}, {"TUNE", tune}, {"sub/DEEP", deep},
                                          {"sub/LOW", before.at("sub/LOW")}}));
  // The root once, the entries' subfolder once, whatever the number of entries in it.
  EXPECT_EQ(files.listed, (std::vector<std::string>{"snd", "snd/sub"}));
  EXPECT_EQ(files.read, (std::vector<std::string>{"VOICE.SDT", "snd/HELLO.vag", "snd/TUNE.mp2", "snd/sub/DEEP.mp2"}));

  // Nothing changed: the bank comes back as it was.
  MemoryFiles unchanged;
  unchanged.files["VOICE.SDT"] = original;
  unchanged.folders.insert("snd");
  ASSERT_EQ(pack(unchanged, {"snd", "-o", "SAME.SDT", "--like", "VOICE.SDT"}).status, 0);
  EXPECT_TRUE(unchanged.written["SAME.SDT"] == original);
}

// A texture of one 32-bit image, and the TGA file that extract makes of image 0.
Bytes one_image_texture(std::uint32_t seed) {
  return pigmentor::fixtures::make_ssh(pigmentor::fixtures::ssh_32bit(pigmentor::fixtures::painted_picture(6, 5, seed)));
}

Bytes tga_of(const Bytes& texture, unsigned index) {
  Bytes tga;
  std::string error;
  EXPECT_TRUE(grimkit::texture_image_to_tga(texture, index, tga, error)) << error;
  return tga;
}

TEST(Pack, PicturesGoIntoTheImagesTheirNamesGive) {
  const Bytes original = one_image_texture(1);
  const Bytes edit = tga_of(one_image_texture(2), 0);
  // The picture itself, or a folder holding it as image 0.
  const std::vector<std::pair<std::string, std::string>> sources = {{"pic.tga", "pic.tga"}, {"pics", "pics/00.tga"}};
  for (const auto& [source, picture] : sources) {
    SCOPED_TRACE(source);
    MemoryFiles files;
    files.files["tex.ssh"] = original;
    files.files[picture] = edit;
    const Packed packed = pack(files, {source, "-o", "new.ssh", "--like", "tex.ssh"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    EXPECT_TRUE(files.written["new.ssh"] != original);
    EXPECT_TRUE(tga_of(files.written["new.ssh"], 0) == edit);
    EXPECT_EQ(files.read, (std::vector<std::string>{"tex.ssh", picture}));
  }

  using grimkit::fixtures::DirectoryImage;
  const Bytes two = grimkit::fixtures::make_multi_ssh(
      {DirectoryImage{{'a', 0, 0, 0}, pigmentor::fixtures::ssh_32bit(pigmentor::fixtures::painted_picture(4, 4, 3))},
       DirectoryImage{{'b', 0, 0, 0}, pigmentor::fixtures::ssh_32bit(pigmentor::fixtures::painted_picture(4, 4, 4))}});
  const Bytes second_fitting = tga_of(
      pigmentor::fixtures::make_ssh(pigmentor::fixtures::ssh_32bit(pigmentor::fixtures::painted_picture(4, 4, 9))), 0);
  MemoryFiles files;
  files.files["two.ssh"] = two;
  files.files["pics/01-b.tga"] = second_fitting;
  files.files["pics/readme.txt"] = text("left out");
  const Packed packed = pack(files, {"pics", "-o", "new.ssh", "--like", "two.ssh"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.err, "grimkit: pics/readme.txt: not named as an image of the texture (NN.png); left out\n");
  EXPECT_TRUE(tga_of(files.written["new.ssh"], 0) == tga_of(two, 0));
  EXPECT_TRUE(tga_of(files.written["new.ssh"], 1) == second_fitting);
}

// Every refusal: its message, status 1, and nothing written.
TEST(Pack, RefusalsNameWhatIsWrongAndWriteNothing) {
  std::string deep = "tree";
  for (int level = 0; level < 258; ++level) deep += "/d";
  const Bytes bank = test_bank().bytes;
  const Bytes texture = one_image_texture(1);
  const Bytes two = grimkit::fixtures::make_multi_ssh(
      {grimkit::fixtures::DirectoryImage{{}, pigmentor::fixtures::ssh_32bit(pigmentor::fixtures::painted_picture(2, 2, 1))},
       grimkit::fixtures::DirectoryImage{{}, pigmentor::fixtures::ssh_32bit(pigmentor::fixtures::painted_picture(2, 2, 2))}});
  const Bytes not_vag = sdt_fixtures::vag_square_wave(1);
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::function<void(MemoryFiles&)> plant;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"a missing folder", {"missing", "-o", "x.LNK"}, nullptr, "grimkit: missing: No such file or directory\n"},
      {"a link in the tree", {"tree/", "-o", "x.LNK"}, [](MemoryFiles& f) { f.others.insert("tree/maps/link"); },
       "grimkit: tree/maps/link: it is not a regular file or a folder (a link, say), which pack never follows\n"},
      {"a file that will not read", {"tree", "-o", "x.LNK"},
       [](MemoryFiles& f) { f.failures["tree/maps/level1.map"] = "Input/output error"; },
       "grimkit: tree/maps/level1.map: Input/output error\n"},
      {"a folder that will not list", {"tree", "-o", "x.LNK"},
       [](MemoryFiles& f) { f.failures["tree/snd"] = "Permission denied"; }, "grimkit: tree/snd: Permission denied\n"},
      {"too deep", {"tree", "-o", "x.LNK"}, [&](MemoryFiles& f) { f.files[deep + "/f"] = {}; },
       "grimkit: " + deep + ": it lies more than 256 levels deep\n"},
      {"the output is an input", {"tree", "-o", "tree/readme.txt"}, nullptr,
       "grimkit: tree/readme.txt: it is one of the files being read\n"},
      {"the output is a folder", {"tree", "-o", "tree"}, nullptr, "grimkit: tree: Is a directory\n"},
      {"the output's folder is missing", {"tree", "-o", "nowhere/x.LNK"}, nullptr,
       "grimkit: nowhere/x.LNK: No such file or directory\n"},
      {"the original is missing", {"tree", "-o", "x", "--like", "gone.SDT"}, nullptr,
       "grimkit: gone.SDT: No such file or directory\n"},
      {"the original is no game file", {"tree", "-o", "x", "--like", "junk.bin"},
       [](MemoryFiles& f) { f.files["junk.bin"] = text("junk"); }, "grimkit: junk.bin: not a texture, archive or sound bank\n"},
      {"a bank's folder that will not list", {"snd/", "-o", "x", "--like", "V.SDT"},
       [&](MemoryFiles& f) { f.files["V.SDT"] = bank; }, "grimkit: snd/: No such file or directory\n"},
      {"a sound twice", {"snd", "-o", "x", "--like", "V.SDT"},
       [&](MemoryFiles& f) {
         f.files["V.SDT"] = bank;
         f.files["snd/HELLO.vag"] = {};
         f.files["snd/HELLO.wav"] = {};
       },
       "grimkit: snd/HELLO.wav: both it and HELLO.vag are there for one entry; leave one of them\n"},
      {"a .vag without its header", {"snd", "-o", "x", "--like", "V.SDT"},
       [&](MemoryFiles& f) {
         f.files["V.SDT"] = bank;
         f.files["snd/HELLO.vag"] = not_vag;
       },
       "grimkit: snd/HELLO.vag: not a .vag file (it does not begin with a 48-byte \"VAGp\" header)\n"},
      {"a sound that will not read", {"snd", "-o", "x", "--like", "V.SDT"},
       [&](MemoryFiles& f) {
         f.files["V.SDT"] = bank;
         f.files["snd/sub/DEEP.mp2"] = {};
         f.failures["snd/sub/DEEP.mp2"] = "Input/output error";
       },
       "grimkit: snd/sub/DEEP.mp2: Input/output error\n"},
      {"an image the texture lacks", {"pics", "-o", "x", "--like", "t.ssh"},
       [&](MemoryFiles& f) {
         f.files["t.ssh"] = texture;
         f.files["pics/05.tga"] = {};
       },
       "grimkit: pics/05.tga: the texture has no image 5 (it holds 1)\n"},
      {"two pictures for one image", {"pics", "-o", "x", "--like", "t.ssh"},
       [&](MemoryFiles& f) {
         f.files["t.ssh"] = texture;
         f.files["pics/00-a.tga"] = {};
         f.files["pics/00.png"] = {};
       },
       "grimkit: pics/00.png: a second picture for image 0\n"},
      {"one picture for several images", {"pic.tga", "-o", "x", "--like", "two.ssh"},
       [&](MemoryFiles& f) {
         f.files["two.ssh"] = two;
         f.files["pic.tga"] = {};
       },
       "grimkit: pic.tga: the texture holds 2 images: give a folder of NN.png files\n"},
      {"a picture that will not read", {"pic.tga", "-o", "x", "--like", "t.ssh"},
       [&](MemoryFiles& f) { f.files["t.ssh"] = texture; }, "grimkit: pic.tga: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFiles files;
    plant_tree(files);
    if (c.plant) c.plant(files);
    const Packed packed = pack(files, c.arguments);
    EXPECT_EQ(packed.status, 1);
    EXPECT_EQ(packed.err, c.err);
    EXPECT_EQ(packed.out, "");
    EXPECT_TRUE(files.written.empty());
  }
}

}  // namespace
