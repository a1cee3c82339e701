// grimkit pack in memory: a folder tree becomes an archive, a bank's folder
// a bank, pictures a texture, each read through an input tree and written
// through a file replacer in memory; what it lists and reads, and every
// refusal with its text and status.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "memory_files.h"
#include "bytes/byte_fields.h"
#include "bytes/text.h"
#include "platform/console.h"
#include "grimkit/entries.h"
#include "grimkit/options.h"
#include "grimkit/pack.h"
#include "grimkit/texture_image.h"
#include "sdt/sound_entry.h"
#include "vag/vag_adpcm.h"
#include "sdt_fixtures.h"
#include "ssh_fixture.h"
#include "texture_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using grim::testing::MemoryFiles;
namespace sdt_fixtures = soundsift::fixtures;

// The result of one run. Status starts at -1, which is neither the 0 of a success nor the 1 of a
// refusal, so a value never filled in cannot pass for either. pack() fills the members by
// position, so their order here is part of how it works.
struct Packed {
  int status = -1;
  std::string err;
  std::string out;
};

// Runs a command line as a user would type it after the program's name: the word "pack" goes in
// front, the real option parser reads it, and pack_with runs on the outcome. A parse failure is
// recorded but does not stop the run, so a test with a mistyped option may show further failures
// after the first.
Packed pack(MemoryFiles& files, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "pack");
  grimkit::Options options;
  std::string error;
  EXPECT_TRUE(grimkit::parse_command_line(arguments, options, error)) << error;
  grim::CapturedConsole console;
  // The one MemoryFiles serves both as the tree that is read and as the replacer that is written
  // through. Its logs of listed, read and written paths therefore grow over several calls with the
  // same object.
  const int status = grimkit::pack_with(options, files, files, console);
  // Errors come before output, to match the order of the members of Packed; both are strings, so a
  // swap would still compile.
  return {status, console.err_text, console.out_text};
}

Bytes text(const std::string& words) { return Bytes(words.begin(), words.end()); }

// Every file of an archive by its path, with its unpacked bytes; folders as "path/".
std::map<std::string, Bytes> archive_contents(const Bytes& archive) {
  std::vector<grimkit::ArchiveEntry> entries;
  std::string error;
  EXPECT_TRUE(grimkit::list_archive(archive, entries, error)) << error;
  // A map keeps neither the order of the records nor a second entry of the same path, so comparing
  // two of these checks names and bytes but not the layout of the archive.
  std::map<std::string, Bytes> contents;
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.error, "") << entry.path;
    Bytes bytes;
    // A folder keeps empty bytes, the same as an empty file has. The slash at the end of its path
    // is what tells the two apart, as with "maps/empty/" and "snd/empty.bin".
    if (!entry.folder) {
      EXPECT_TRUE(grimkit::unpack_archive_entry(entry, bytes, error)) << entry.path << ": " << error;
    }
    contents[entry.path] = bytes;
  }
  return contents;
}

// The tree the archive tests pack.
void plant_tree(MemoryFiles& files) {
  // 3007 bytes, nearly all one long run, so that compressing and storing this file give very
  // different data while the unpacked bytes must stay the same.
  files.files["tree/readme.txt"] = text(std::string(3000, 'a') + "the end");
  files.files["tree/maps/level1.map"] = Bytes(777, 0x5A);
  files.files["tree/snd/empty.bin"] = {};
  // The other folders follow from the paths of the files in them; one without files has to be
  // planted by name.
  files.folders.insert("tree/maps/empty");
}

TEST(Pack, AFolderTreeBecomesAnArchiveOfTheSameTree) {
  // Three ways to compress times two spellings of the root make six runs. The expected contents,
  // listings and reads are the same in each, so neither the level nor a slash at the end may show
  // in the paths.
  for (const std::vector<std::string>& level : std::vector<std::vector<std::string>>{{}, {"--store"}, {"--level", "1"}}) {
    for (const std::string root : {"tree", "tree/"}) {
      SCOPED_TRACE(root + (level.empty() ? "" : " " + level[0]));
      // A fresh set for each run, since the exact comparisons of listed and read below would
      // otherwise also see the paths of the runs before.
      MemoryFiles files;
      plant_tree(files);
      std::vector<std::string> arguments = {root, "-o", "DATA.LNK"};
      arguments.insert(arguments.end(), level.begin(), level.end());
      const Packed packed = pack(files, arguments);
      ASSERT_EQ(packed.status, 0) << packed.err;
      EXPECT_EQ(packed.err, "");
      EXPECT_EQ(packed.out, "");
      // Checked before the lookup by operator[], which would quietly add an empty file under that
      // name if nothing had been written.
      ASSERT_EQ(files.written.count("DATA.LNK"), 1u);
      const std::map<std::string, Bytes> want = {
          {"readme.txt", files.files["tree/readme.txt"]}, {"maps/", {}}, {"maps/level1.map", Bytes(777, 0x5A)},
          {"maps/empty/", {}}, {"snd/", {}}, {"snd/empty.bin", {}}};
      EXPECT_EQ(archive_contents(files.written["DATA.LNK"]), want);
      // Each folder listed once, each file read once, by the path below the root;
      // the files in the order their data follows the records (a folder's files
      // before its subfolders'), as they are copied into the archive.
      EXPECT_EQ(files.listed, (std::vector<std::string>{"tree", "tree/maps", "tree/maps/empty", "tree/snd"}));
      EXPECT_EQ(files.read,
                (std::vector<std::string>{"tree/readme.txt", "tree/maps/level1.map", "tree/snd/empty.bin"}));
    }
  }
}

// With --like the archive is rebuilt in the manner of the given one. The first run leaves the
// contents alone and expects equal bytes for the whole file; the second edits one file and can
// expect equal contents at most.
TEST(Pack, AnArchivePackedLikeItsOriginalFromItsOwnTreeIsTheOriginal) {
  using namespace unbaler::fixtures;
  FixtureFolder root;
  // One file stored and one compressed, so equal bytes at the end require that each file keeps the
  // form it has in the original and not one form for both.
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

  // The text grows from 3 to 13 bytes, so the new archive cannot equal the original, and the check
  // below goes by unpacked contents. The same MemoryFiles is used again, which is why this run
  // writes under another name.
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
  // Four entries: HELLO is VAG, the other three are MP2. DEEP and LOW share the folder "sub",
  // which shows whether that folder is listed once or once per entry, and LOW later gets no file,
  // which shows that an entry without one keeps its data.
  plan.entries = {{.name = "HELLO", .formatCode = sdt_fixtures::kVag, .data = sdt_fixtures::vag_square_wave(3)},
                  {.name = "TUNE", .formatCode = sdt_fixtures::kMp2, .data = sdt_fixtures::silent_mp2_frames(2)},
                  {.name = "sub/DEEP", .formatCode = sdt_fixtures::kMp2, .data = sdt_fixtures::silent_mp2_frames(1)},
                  {.name = "sub/LOW", .formatCode = sdt_fixtures::kMp2, .data = sdt_fixtures::silent_mp2_frames(1)}};
  return sdt_fixtures::build_bank(plan);
}

// Copies the data of each entry out of the bank, keyed by the entry's full name with its folder.
// Two entries of one name would leave the later one, so this suits banks of distinct names such as
// test_bank; the table test below compares a list in table order instead.
std::map<std::string, Bytes> bank_data(const Bytes& bank) {
  sdt::BankLayout layout;
  std::vector<grimkit::BankEntry> entries;
  std::string error;
  EXPECT_TRUE(grimkit::list_bank(bank, layout, entries, error)) << error;
  std::map<std::string, Bytes> data;
  for (const auto& entry : entries) data[entry.name] = Bytes(entry.data.begin(), entry.data.end());
  return data;
}

// Each entry's own file (.vag or .mp2) in `folder`, as extract --sound vag
// makes them: the last of entries with one file name stays.
void plant_sound_files(MemoryFiles& files, const std::string& folder, const Bytes& bank) {
  sdt::BankLayout layout;
  std::vector<grimkit::BankEntry> entries;
  std::string error;
  // ASSERT_TRUE needs a function that returns void. It leaves this helper and not the test that
  // called it, which goes on with the files planted so far.
  ASSERT_TRUE(grimkit::list_bank(bank, layout, entries, error)) << error;
  for (const auto& entry : entries)
    files.files[folder + "/" + entry.file_name] =
        sdt::entry_file_bytes(entry.data, entry.header, entry.vag ? sdt::SoundKind::Vag : sdt::SoundKind::Mp2);
}

// First run: three entries get new data, one has no file, and one file belongs to no entry. Second
// run: the files made from the bank itself must give back the same bank, byte for byte.
TEST(Pack, ABankTakesTheFilesOfItsFolderAndListsEachFolderOnce) {
  const Bytes original = test_bank().bytes;
  MemoryFiles files;
  files.files["VOICE.SDT"] = original;
  // The new sounds differ in length from the old ones (TUNE goes from 2 frames to 3, DEEP from 1
  // to 4), so the data behind them has to move and the bank's table must follow.
  const Bytes tune = sdt_fixtures::silent_mp2_frames(3);
  const Bytes deep = sdt_fixtures::silent_mp2_frames(4);
  // A header of 48 bytes with nothing but its four letters set. It belongs to the file and not to
  // the sound: the bank is expected to hold hello_data alone.
  Bytes hello(48, 0);
  hello[0] = 'V', hello[1] = 'A', hello[2] = 'G', hello[3] = 'p';
  const Bytes hello_data = sdt_fixtures::vag_square_wave(5);
  hello.insert(hello.end(), hello_data.begin(), hello_data.end());
  files.files["snd/HELLO.vag"] = hello;
  files.files["snd/TUNE.mp2"] = tune;
  files.files["snd/sub/DEEP.mp2"] = deep;
  // A file no entry takes costs a warning and not the run, which still ends with status 0.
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
  // The original is read first, since its entries decide which names count. The file left out is
  // not in the list, so it was turned away by its name without being read.
  EXPECT_EQ(files.read, (std::vector<std::string>{"VOICE.SDT", "snd/HELLO.vag", "snd/TUNE.mp2", "snd/sub/DEEP.mp2"}));

  // Nothing changed: the files extraction makes give the bank as it was.
  MemoryFiles unchanged;
  // A new object, so that nothing edited above is left in the folder.
  unchanged.files["VOICE.SDT"] = original;
  plant_sound_files(unchanged, "snd", original);
  ASSERT_EQ(pack(unchanged, {"snd", "-o", "SAME.SDT", "--like", "VOICE.SDT"}).status, 0);
  EXPECT_TRUE(unchanged.written["SAME.SDT"] == original);
}

// A .vag file as extract makes it: a 48-byte header ("VAGp" and the rate,
// big-endian at 0x10, are what pack looks at; 0 leaves the entry's) and the
// data.
Bytes vag_file(const Bytes& data, std::uint32_t rate = 0) {
  Bytes file(48, 0);
  file[0] = 'V', file[1] = 'A', file[2] = 'G', file[3] = 'p';
  // For a rate of 22050, which is 0x5622, bytes 0x10 to 0x13 become 00 00 56 22. The field is 32
  // bits wide, so it can carry rates above the 65535 a bank entry holds, which the refusals make
  // use of.
  grim::store_be32(file, 0x10, rate);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// The samples VAG data decodes to, as a WAV file at `rate` with `loop`.
Bytes wav_of(const Bytes& data, std::uint32_t rate, const std::optional<vag::SampleLoop>& loop) {
  // Goes through the decoder, so the WAV carries samples and not the VAG bytes. Where a case below
  // expects new VAG data back exactly, it rests on these square waves coming out of decoding and
  // encoding as the same bytes.
  std::vector<std::int16_t> samples;
  vag::decode_vag(data, samples);
  return vag::make_wav(samples, rate, loop);
}

// `data` with the flag byte of frame k set to flags[k].
Bytes with_flags(Bytes data, const std::vector<std::uint8_t>& flags) {
  // A VAG frame is 16 bytes and its second byte holds the flags, so flags[2] goes to byte 33. The
  // list must not be longer than the data has frames, since nothing here checks the bound. The
  // data is taken by value, so the caller's copy stays as it was.
  for (std::size_t k = 0; k < flags.size(); ++k) data[16 * k + 1] = flags[k];
  return data;
}

// Which entry each file of a bank's folder goes to, and what reaches it.
TEST(Pack, EachFileGoesToTheEntryExtractionShowsAndAllItHoldsReachesTheBank) {
  using sdt_fixtures::kMp2;
  using sdt_fixtures::kVag;
  const Bytes d1 = sdt_fixtures::vag_square_wave(2), d2 = sdt_fixtures::vag_square_wave(3);
  const Bytes d3 = sdt_fixtures::vag_square_wave(4), six = sdt_fixtures::vag_square_wave(6);
  const Bytes m1 = sdt_fixtures::silent_mp2_frames(1), m2 = sdt_fixtures::silent_mp2_frames(2);
  // What is compared of an entry: its rate and its data. The defaulted comparison lets the whole
  // list of a bank be checked in one step, in table order.
  struct Stored {
    std::uint32_t rate;
    Bytes data;
    bool operator==(const Stored&) const = default;
  };
  // One bank, the files put beside it and the bank expected. An entry for which no file is given
  // must still appear in want with its old rate and data, since the two lists are compared in
  // full.
  struct Case {
    const char* name;
    std::vector<sdt_fixtures::Entry> entries;
    std::map<std::string, Bytes> files;  // in the folder snd
    std::vector<Stored> want;            // each entry of the new bank, in table order
  };
  // A.1, A.2 and A.3 lead to one file stem, A, so the kind and then the last place in the table
  // decide who takes the file. Entries that set no sampleRate are expected at 22050, the fixture's
  // default. In the loop case, samples 28 to 112 at 28 per frame are frames 1 to 3: frame 1 gets
  // 0x06, frame 2 gets 0x02 and frame 3, the last one inside, gets 0x03.
  const std::vector<Case> cases = {
      {"one name and kind: the last entry takes the .vag",
       {{.name = "A.1", .formatCode = kVag, .data = d1}, {.name = "A.2", .formatCode = kVag, .data = d2}},
       {{"A.vag", vag_file(d3)}},
       {{22050, d1}, {22050, d3}}},
      {"one name and kind: the last entry takes the WAV",
       {{.name = "A.1", .formatCode = kVag, .data = d1}, {.name = "A.2", .formatCode = kVag, .data = d2}},
       {{"A.wav", wav_of(d3, 22050, std::nullopt)}},
       {{22050, d1}, {22050, d3}}},
      {"one name as two kinds: two files, each to the last of its kind",
       {{.name = "A.1", .formatCode = kVag, .data = d1},
        {.name = "A.2", .formatCode = kMp2, .data = m1},
        {.name = "A.3", .formatCode = kVag, .data = d2}},
       {{"A.vag", vag_file(d3)}, {"A.mp2", m2}},
       {{22050, d1}, {22050, m2}, {22050, d3}}},
      {"one name as two kinds: the MP2 alone edited",
       {{.name = "A.1", .formatCode = kMp2, .data = m1}, {.name = "A.2", .formatCode = kVag, .data = d1}},
       {{"A.mp2", m2}},
       {{22050, m2}, {22050, d1}}},
      {"a WAV whose loop alone moved",
       {{.name = "HELLO", .formatCode = kVag, .data = six}},
       {{"HELLO.wav", wav_of(six, 22050, vag::SampleLoop{28, 112})}},
       {{22050, with_flags(six, {0x00, 0x06, 0x02, 0x03, 0x00, 0x00})}}},
      {"a WAV whose loop alone went",
       {{.name = "HELLO", .formatCode = kVag, .data = with_flags(six, {0x06, 0x02, 0x02, 0x03, 0x00, 0x01})}},
       {{"HELLO.wav", wav_of(six, 22050, std::nullopt)}},
       {{22050, six}}},
      {"a WAV whose rate alone changed",
       {{.name = "HELLO", .formatCode = kVag, .sampleRate = 22050, .data = six}},
       {{"HELLO.wav", wav_of(six, 11025, std::nullopt)}},
       {{11025, six}}},
      {"a .vag whose rate alone changed",
       {{.name = "HELLO", .formatCode = kVag, .sampleRate = 22050, .data = six}},
       {{"HELLO.vag", vag_file(six, 11025)}},
       {{11025, six}}},
      {"a .vag of new data at the entry's rate, and the highest rate an entry holds",
       {{.name = "A", .formatCode = kVag, .sampleRate = 22050, .data = d1},
        {.name = "B", .formatCode = kVag, .sampleRate = 22050, .data = d1}},
       {{"A.vag", vag_file(d2, 22050)}, {"B.vag", vag_file(d1, 65535)}},
       {{22050, d2}, {65535, d1}}},
      {"a .vag whose header gives no rate keeps the entry's",
       {{.name = "HELLO", .formatCode = kVag, .sampleRate = 32000, .data = six}},
       {{"HELLO.vag", vag_file(d3, 0)}},
       {{32000, d3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sdt_fixtures::BankPlan plan;
    plan.entries = c.entries;
    const Bytes original = sdt_fixtures::build_bank(plan).bytes;
    MemoryFiles files;
    files.files["V.SDT"] = original;
    for (const auto& [name, bytes] : c.files) files.files["snd/" + name] = bytes;
    const Packed packed = pack(files, {"snd", "-o", "NEW.SDT", "--like", "V.SDT"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    // No warning at all: each planted file found an entry, even where two entries share its name.
    EXPECT_EQ(packed.err, "");
    sdt::BankLayout layout;
    std::vector<grimkit::BankEntry> entries;
    std::string error;
    ASSERT_TRUE(grimkit::list_bank(files.written["NEW.SDT"], layout, entries, error)) << error;
    std::vector<Stored> stored;
    // Copied entry by entry without sorting or merging by name, so entries such as A.1 and A.2
    // stay apart and a file that went to the wrong one of them shows up.
    for (const auto& entry : entries) stored.push_back({entry.rate, Bytes(entry.data.begin(), entry.data.end())});
    EXPECT_TRUE(stored == c.want);
  }
}

// A texture of one 32-bit image, and the TGA file that extract makes of image 0.
Bytes one_image_texture(std::uint32_t seed) {
  // The size is fixed at 6 by 5 and the seed changes the pixels alone, so a picture taken from one
  // seed fits the texture made from another.
  return pigmentor::fixtures::make_ssh(pigmentor::fixtures::ssh_32bit(pigmentor::fixtures::painted_picture(6, 5, seed)));
}

// Serves both to make the pictures fed to pack and to look at the result: equal TGA bytes mean
// that the image has the size and pixels wanted, whatever else the texture file holds.
Bytes tga_of(const Bytes& texture, unsigned index) {
  Bytes tga;
  std::string error;
  EXPECT_TRUE(grimkit::texture_image_to_tga(texture, index, tga, error)) << error;
  return tga;
}

// The first part replaces the image of a texture that has just one, from a file and from a folder.
// The second replaces one image of two and checks that the other keeps its pixels.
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
    // Guards the next check: if the two seeds gave the same picture, a pack that changed nothing
    // would pass it.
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
  // The number 01 counts from zero and so means the second image, whose tag in the directory is b.
  // There is no picture for image 0, which must keep what it had.
  files.files["pics/01-b.tga"] = second_fitting;
  files.files["pics/readme.txt"] = text("left out");
  const Packed packed = pack(files, {"pics", "-o", "new.ssh", "--like", "two.ssh"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.err, "grimkit: pics/readme.txt: not named as an image of the texture (NN.png); left out\n");
  EXPECT_TRUE(tga_of(files.written["new.ssh"], 0) == tga_of(two, 0));
  EXPECT_TRUE(tga_of(files.written["new.ssh"], 1) == second_fitting);
}

// Only NN.png and NN-TAG.png (or .tga) name an image: a picture for image 0
// under any other name is warned about and left out, whatever stands beside it.
TEST(Pack, OnlyTheNamesExtractGivesAreTakenAsImages) {
  using grimkit::fixtures::DirectoryImage;
  const Bytes two = grimkit::fixtures::make_multi_ssh(
      {DirectoryImage{{'a', 0, 0, 0}, pigmentor::fixtures::ssh_32bit(pigmentor::fixtures::painted_picture(4, 4, 3))},
       DirectoryImage{{'b', 0, 0, 0}, pigmentor::fixtures::ssh_32bit(pigmentor::fixtures::painted_picture(4, 4, 4))}});
  const Bytes edit = tga_of(
      pigmentor::fixtures::make_ssh(pigmentor::fixtures::ssh_32bit(pigmentor::fixtures::painted_picture(4, 4, 9))), 0);
  struct Case {
    const char* name;  // of the picture for image 0, beside 1.tga
    bool taken;
  };
  // The names taken have a number, then perhaps a dash and a tag of one to four characters, then
  // the extension in either case. The tag need not be the image's own: 0-zz is taken although the
  // tag is a. "a_b-" is four characters and passes, "abcde" is five and does not; an empty tag, a
  // space or a byte outside ASCII also fails, and 0.old has no dash before its extra part.
  const std::vector<Case> cases = {
      {"0.tga", true},         {"00.tga", true},          {"0-a.tga", true},       {"00-a.TGA", true},
      {"0-zz.tga", true},      {"0-a.b.tga", true},       {"0-a_b-.tga", true},    {"0 (old).tga", false},
      {"00 (old).tga", false}, {"0-a (old).tga", false},  {"0-.tga", false},       {"0-abcde.tga", false},
      {"0-a b.tga", false},    {"0.tga.bak", false},      {"0_a.tga", false},      {"x0.tga", false},
      {"0.old.tga", false},    {"0-\xC3\xA9.tga", false},
  };
  // A name left out, alone or beside 0.tga (which then gives image 0 its pixels).
  const Bytes beside_edit = tga_of(
      pigmentor::fixtures::make_ssh(pigmentor::fixtures::ssh_32bit(pigmentor::fixtures::painted_picture(4, 4, 11))), 0);
  for (const Case& c : cases) {
    for (const bool beside : {false, true}) {
      // The seven names taken run once and the eleven left out run twice, which makes 29 runs.
      if (c.taken && beside) continue;  // two pictures for image 0: a refusal of its own
      SCOPED_TRACE(std::string(c.name) + (beside ? " beside 0.tga" : ""));
      MemoryFiles files;
      files.files["two.ssh"] = two;
      // Always present, so that at least one picture is found. Without it a name left out would
      // end in the refusal "nothing found to pack" with status 1 instead of a warning with status
      // 0.
      files.files["pics/1.tga"] = tga_of(two, 1);
      if (beside) files.files["pics/0.tga"] = beside_edit;
      files.files[std::string("pics/") + c.name] = edit;
      const Packed packed = pack(files, {"pics", "-o", "new.ssh", "--like", "two.ssh"});
      ASSERT_EQ(packed.status, 0) << packed.err;
      // The name goes through the same printable form as in the message, which matters for the
      // name with the bytes C3 A9.
      EXPECT_EQ(packed.err, c.taken ? "" : "grimkit: pics/" + grim::printable(c.name) +
                                               ": not named as an image of the texture (NN.png); left out\n");
      // Image 0 has three possible outcomes: the picture under test if its name is taken,
      // otherwise the one from 0.tga if that is there, otherwise the pixels of the original.
      EXPECT_TRUE(tga_of(files.written["new.ssh"], 0) == (c.taken ? edit : beside ? beside_edit : tga_of(two, 0)));
      EXPECT_TRUE(tga_of(files.written["new.ssh"], 1) == tga_of(two, 1));
    }
  }
}

// Every refusal: its message, status 1, and nothing written.
TEST(Pack, RefusalsNameWhatIsWrongAndWriteNothing) {
  std::string deep = "tree";
  // The path ends 258 folders below tree, and the message expected further down names exactly this
  // path, so the count here and that case belong together.
  for (int level = 0; level < 258; ++level) deep += "/d";
  const Bytes bank = test_bank().bytes;
  const Bytes texture = one_image_texture(1);
  const Bytes two = grimkit::fixtures::make_multi_ssh(
      {grimkit::fixtures::DirectoryImage{{}, pigmentor::fixtures::ssh_32bit(pigmentor::fixtures::painted_picture(2, 2, 1))},
       grimkit::fixtures::DirectoryImage{{}, pigmentor::fixtures::ssh_32bit(pigmentor::fixtures::painted_picture(2, 2, 2))}});
  // Bare VAG frames without the 48-byte header. Planted as they are they make the file to be
  // refused; wrapped by vag_file they serve the case of the rate that is too high.
  const Bytes not_vag = sdt_fixtures::vag_square_wave(1);
  // err is the whole error output, so a case whose run warns before it refuses lists the warnings
  // too, in order.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    // Runs after plant_tree and adds to its files. It may be nullptr, which makes an empty
    // function that the loop skips, for cases that need nothing beyond the tree.
    std::function<void(MemoryFiles&)> plant;
    std::string err;
  };
  // The arguments are spelled with and without a slash at the end on purpose: the messages give
  // the folder as the user typed it ("snd/: No such file or directory") but join paths below it
  // with a single slash. Several lambdas hold references to the locals above, so the list must not
  // outlive them.
  const std::vector<Case> cases = {
      {"a missing folder", {"missing", "-o", "x.LNK"}, nullptr, "grimkit: missing: No such file or directory\n"},
      {"a link in the tree", {"tree/", "-o", "x.LNK"}, [](MemoryFiles& f) { f.others.insert("tree/maps/link"); },
       "grimkit: tree/maps/link: it is not a regular file or a folder (a link, say), which pack never follows\n"},
      {"a file that will not read", {"tree", "-o", "x.LNK"},
       [](MemoryFiles& f) { f.failures["tree/maps/level1.map"] = "Input/output error"; },
       "grimkit: tree/maps/level1.map: Input/output error\n"},
      {"a file that will not read, packed like an archive", {"tree", "-o", "x.LNK", "--like", "DATA.LNK"},
       [](MemoryFiles& f) {
         // A valid archive, so the run gets past the original and fails on the tree's own file,
         // with the same message as without --like.
         f.files["DATA.LNK"] = unbaler::fixtures::build_archive(unbaler::fixtures::sample_tree());
         f.failures["tree/maps/level1.map"] = "Input/output error";
       },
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
         // Both files are empty, and an empty .vag would be refused for its missing header. That
         // the clash is reported instead means names are settled before contents are looked at.
         f.files["snd/HELLO.vag"] = {};
         f.files["snd/HELLO.wav"] = {};
       },
       "grimkit: snd/HELLO.wav: both it and HELLO.vag are there for one entry; leave one of them\n"},
      {"a link at a sound's name", {"snd", "-o", "x", "--like", "V.SDT"},
       [&](MemoryFiles& f) {
         f.files["V.SDT"] = bank;
         f.others.insert("snd/HELLO.wav");
       },
       "grimkit: snd/HELLO.wav: it is not a regular file or a folder (a link, say), which pack never follows\n"},
      {"a link on the way to a sound", {"snd", "-o", "x", "--like", "V.SDT"},
       [&](MemoryFiles& f) {
         f.files["V.SDT"] = bank;
         // A good file for another entry does not rescue the run: the entries below sub can be
         // reached through the link alone, and that refuses the whole folder.
         f.files["snd/TUNE.mp2"] = sdt_fixtures::silent_mp2_frames(1);
         f.others.insert("snd/sub");
       },
       "grimkit: snd/sub: it is not a regular file or a folder (a link, say), which pack never follows\n"},
      {"an empty bank folder", {"snd/", "-o", "x", "--like", "V.SDT"},
       [&](MemoryFiles& f) {
         f.files["V.SDT"] = bank;
         // Without this the folder would not exist, and the answer would be the "No such file or
         // directory" of the case before.
         f.folders.insert("snd");
       },
       "grimkit: snd/: nothing found to pack: no file in it is named as a sound of the bank\n"},
      {"a bank folder of files no entry takes", {"snd", "-o", "x", "--like", "V.SDT"},
       [&](MemoryFiles& f) {
         f.files["V.SDT"] = bank;
         // Warned about after TUNE.wav: in byte order capitals come before small letters.
         f.files["snd/notes.txt"] = text("mine");
         f.files["snd/TUNE.wav"] = {};  // an MP2 sound never takes a WAV
       },
       "grimkit: snd/TUNE.wav: no entry of the bank takes this file; left out\n"
       "grimkit: snd/notes.txt: no entry of the bank takes this file; left out\n"
       "grimkit: snd: nothing found to pack: no file in it is named as a sound of the bank\n"},
      {"an empty texture folder", {"pics", "-o", "x", "--like", "t.ssh"},
       [&](MemoryFiles& f) {
         f.files["t.ssh"] = texture;
         f.folders.insert("pics");
       },
       "grimkit: pics: nothing found to pack: no picture in it is named as an image of the texture (NN.png)\n"},
      {"a texture folder of files no image takes", {"pics/", "-o", "x", "--like", "t.ssh"},
       [&](MemoryFiles& f) {
         f.files["t.ssh"] = texture;
         f.files["pics/00 (old).png"] = {};
       },
       "grimkit: pics/00 (old).png: not named as an image of the texture (NN.png); left out\n"
       "grimkit: pics/: nothing found to pack: no picture in it is named as an image of the texture (NN.png)\n"},
      {"a .vag without its header", {"snd", "-o", "x", "--like", "V.SDT"},
       [&](MemoryFiles& f) {
         f.files["V.SDT"] = bank;
         f.files["snd/HELLO.vag"] = not_vag;
       },
       "grimkit: snd/HELLO.vag: not a .vag file (it does not begin with a 48-byte \"VAGp\" header)\n"},
      {"a .vag whose rate a bank entry cannot hold", {"snd", "-o", "x", "--like", "V.SDT"},
       [&](MemoryFiles& f) {
         f.files["V.SDT"] = bank;
         // 65536 is one more than the largest rate of 65535; the highest one allowed is packed in
         // the test of entries above.
         f.files["snd/HELLO.vag"] = vag_file(not_vag, 65536);
       },
       "grimkit: snd/HELLO.vag: its sample rate of 65536 Hz is more than a bank entry can hold (65535)\n"},
      {"a sound that will not read", {"snd", "-o", "x", "--like", "V.SDT"},
       [&](MemoryFiles& f) {
         f.files["V.SDT"] = bank;
         // The file must exist as well as fail, or the folder's listing would not show it and the
         // entry would just keep its old sound.
         f.files["snd/sub/DEEP.mp2"] = {};
         f.failures["snd/sub/DEEP.mp2"] = "Input/output error";
       },
       "grimkit: snd/sub/DEEP.mp2: Input/output error\n"},
      {"an image the texture lacks", {"pics", "-o", "x", "--like", "t.ssh"},
       [&](MemoryFiles& f) {
         f.files["t.ssh"] = texture;
         // The number in the name is enough for the refusal; the file is empty and would not do as
         // a picture.
         f.files["pics/05.tga"] = {};
       },
       "grimkit: pics/05.tga: the texture has no image 5 (it holds 1)\n"},
      {"two pictures for one image", {"pics", "-o", "x", "--like", "t.ssh"},
       [&](MemoryFiles& f) {
         f.files["t.ssh"] = texture;
         // The dash sorts before the dot, so 00-a.tga comes first and 00.png is the one called
         // second. Two different extensions and a tag still mean the same image.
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
      // 20 folders whose records share one table of 20 files: 420 entries,
      // which only the padding behind the archive lets the walk take.
      {"an original without a compact form", {"shared", "-o", "x.LNK", "--like", "SHARED.LNK", "--compact"},
       [](MemoryFiles& f) {
         Bytes shared = unbaler::fixtures::shared_table_archive(20, 20);
         // 20 folders and 20 times 20 files make 420 entries, which is 20 * 21. At 8 bytes for
         // each and 64 over, the file is 3424 bytes long.
         shared.resize(20 * 21 * 8 + 64);
         f.files["SHARED.LNK"] = shared;
         // Plants the matching tree, d0 to d19 with f0 to f19 in each, so that no missing file can
         // be the cause of the refusal.
         for (int d = 0; d < 20; ++d)
           for (int k = 0; k < 20; ++k) f.files["shared/d" + std::to_string(d) + "/f" + std::to_string(k)] = text("x");
       },
       "grimkit: SHARED.LNK: a compact archive would not be the same (its records overlap names or data, or its "
       "folders share tables beyond what Unbaler takes in a smaller file); pack without --compact\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFiles files;
    // Planted for the bank and texture cases too, where it is not named in the arguments and has
    // no part in the result.
    plant_tree(files);
    if (c.plant) c.plant(files);
    const Packed packed = pack(files, c.arguments);
    EXPECT_EQ(packed.status, 1);
    EXPECT_EQ(packed.err, c.err);
    EXPECT_EQ(packed.out, "");
    // Asks the map itself, as a lookup by name would add an entry; this also catches a file
    // written under a name other than the one asked for.
    EXPECT_TRUE(files.written.empty());
  }
}

}  // namespace
