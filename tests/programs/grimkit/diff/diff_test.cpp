// grimkit diff in memory: the pairing of two lists in one merged order, and
// a table of pairs of files with the text, the messages and the status each
// gives; the JSON form of some of them, exactly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bytes/byte_fields.h"
#include "diff_fixtures.h"
#include "grimkit/diff.h"
#include "grimkit/diff_items.h"

namespace {

using namespace grimkit::diff_fixtures;
using grimkit::ItemPair;

// Decimal text of a size, spliced into the expected output so that lines about built files follow
// the fixtures' real lengths instead of fixed numbers.
std::string n(std::size_t value) { return std::to_string(value); }

// The order under test follows b. An item only in a comes right after its predecessor in a, or at
// the very front when no paired item precedes it. For a = gone, x and b = new, x that gives gone,
// new, x.
TEST(DiffPairing, MergedOrder) {
  using Keys = std::vector<std::string>;
  using Pairs = std::vector<std::pair<int, int>>;  // -1: no item on that side
  // Each row gives two key lists and the index pairs expected from them. Equal keys pair by
  // occurrence, so d, d, e against d, e matches the first d and leaves the second one removed.
  const struct {
    const char* what;
    Keys a;
    Keys b;
    Pairs pairs;
  } cases[] = {
      {"the same", {"x", "y"}, {"x", "y"}, {{0, 0}, {1, 1}}},
      {"both empty", {}, {}, {}},
      {"all added", {}, {"x", "y"}, {{-1, 0}, {-1, 1}}},
      {"all removed", {"x", "y"}, {}, {{0, -1}, {1, -1}}},
      {"a removed one after its neighbour", {"x", "gone", "y"}, {"x", "y"}, {{0, 0}, {1, -1}, {2, 1}}},
      {"removed ones before the first pair", {"gone", "x"}, {"new", "x"}, {{0, -1}, {-1, 0}, {1, 1}}},
      {"a run of removed ones at the end", {"x", "p", "q"}, {"new", "x"}, {{-1, 0}, {0, 1}, {1, -1}, {2, -1}}},
      {"b's order rules", {"x", "y", "z"}, {"z", "x", "y"}, {{2, 0}, {0, 1}, {1, 2}}},
      {"one name twice: the k-th with the k-th", {"d", "d", "e"}, {"d", "e"}, {{0, 0}, {1, -1}, {2, 1}}},
      {"one name twice on both sides", {"d", "d"}, {"d", "d", "d"}, {{0, 0}, {1, 1}, {-1, 2}}},
  };
  // The checks do not stop the loop, so one wrong row still lets the later ones run, and the row's
  // label tells which one failed.
  for (const auto& c : cases) {
    Pairs got;
    // A side is tested before it is dereferenced. An absent one becomes -1, which cannot be
    // mistaken for an index, and the cast lets both kinds share one signed type.
    for (const ItemPair& pair : grimkit::pair_in_merged_order(c.a, c.b))
      got.emplace_back(pair.a ? static_cast<int>(*pair.a) : -1, pair.b ? static_cast<int>(*pair.b) : -1);
    // Comparing whole vectors checks the order and the number of pairs as well as the matches.
    EXPECT_EQ(got, c.pairs) << c.what;
  }
}

// Builds the standard tree, lets the edit change it in place and only then turns it into bytes. A
// case therefore describes a change to folders and files and never has to patch offsets, and
// kArchive stays as it was.
Bytes archive_with(const std::function<void(uf::FixtureFolder&)>& edit) {
  uf::FixtureFolder tree = archive_tree();
  edit(tree);
  return uf::build_archive(tree);
}

// The edit runs on the plan before the texture is made, so a case can change pixels, tags,
// palettes or the set of images and still get a file built as a whole.
Bytes texture_with(const std::function<void(TexturePlan&)>& edit) {
  TexturePlan plan = texture_plan();
  edit(plan);
  return make_texture(plan);
}

// Works as texture_with does, on the plan of a sound bank: the edit may reorder, drop or alter
// entries and pick another layout before the bytes are written.
Bytes bank_with(const std::function<void(sf::BankPlan&)>& edit) {
  sf::BankPlan plan = bank_plan();
  edit(plan);
  return make_bank(plan);
}

// Three stored files, a.txt, b.bin and c.txt; with `damaged`, b.bin's data
// lies past the end of the archive.
Bytes three_files(bool damaged) {
  // Names and contents are appended first because the table entries need their offsets. The folder
  // record comes last, as it needs the offset of the table.
  uf::ArchiveWriter writer;
  const char* names[] = {"a.txt", "b.bin", "c.txt"};
  const char* contents[] = {"one", "two", "three"};
  std::uint32_t name_at[3];
  std::uint32_t data_at[3];
  for (int k = 0; k < 3; ++k) {
    name_at[k] = writer.append_name(names[k]);
    data_at[k] = writer.append(uf::bytes_of(contents[k]));
  }
  // Room for three entries of 16 bytes, 3 * 16 = 48. The loop below fills the slots at table + 0,
  // + 16 and + 32, so another file needs a larger reserve.
  const std::uint32_t table = writer.reserve(48);
  for (std::uint32_t k = 0; k < 3; ++k) {
    const auto size = static_cast<std::uint32_t>(std::string(contents[k]).size());
    // Only the data offset of entry 1 is spoilt. Its name and size stay valid, which is why the
    // reader can still name b.bin in its message and go on to c.txt.
    writer.put_file_entry(table + 16 * k, name_at[k], damaged && k == 1 ? 100000 : data_at[k], size, size);
  }
  writer.set_root(writer.add_folder(table, 0, 3, 0));
  return writer.bytes();
}

// The unedited archive, texture and bank serve as the old side of most cases. They are const and
// shared by the tests, so a test that wants to patch bytes must do so on a copy.
const Bytes kArchive = archive_with([](uf::FixtureFolder&) {});
const Bytes kTexture = make_texture(texture_plan());
const Bytes kBank = make_bank(bank_plan());

// The texture as it lies in the archive, after `edit`.
Bytes nested_texture(const std::function<void(TexturePlan&)>& edit) { return texture_with(edit); }

// Replaces the whole file entry, so the new bytes may have any length. Both lookups are
// dereferenced directly: the tree must already hold tex/wall.ssh.
void set_texture(uf::FixtureFolder& root, Bytes texture) {
  *file(*folder(root, "tex"), "wall.ssh") = uf::stored_file("wall.ssh", texture);
}

// One comparison and its full outcome. The status is 0 for no difference, 1 for differences and 2
// for trouble, and 2 also wins when differences were found beside the trouble.
struct Case {
  const char* what;
  Bytes a;
  Bytes b;
  int status;
  std::string text;
  std::string messages;
};

// Joins the messages without a separator, since each one carries its own newline. One string then
// checks their number, order and wording.
std::string messages_of(const grimkit::DiffReport& report) {
  std::string all;
  for (const std::string& message : report.messages) all += message;
  return all;
}

// The sides are always named old and new, which is where those words in the expected messages come
// from. Status, text and messages are checked separately, so a failure shows each part that went
// wrong.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const grimkit::DiffReport report = grimkit::diff_files({"old", c.a}, {"new", c.b});
    EXPECT_EQ(report.status, c.status) << c.what;
    EXPECT_EQ(report.text, c.text) << c.what;
    EXPECT_EQ(messages_of(report), c.messages) << c.what;
  }
}

TEST(Diff, Archives) {
  // Three pixels of the 4x4 wall image change, two to a colour and one to all zeros, which gives 3
  // of 16. The file keeps its length, so one size serves for both sides of the expected line.
  const Bytes wall_b = nested_texture([](TexturePlan& plan) {
    plan.wall.set(0, 0, {1, 2, 3, 4});
    plan.wall.set(3, 3, {1, 2, 3, 4});
    plan.wall.set(2, 1, {0, 0, 0, 0});
  });
  // Flipping one bit is certain to change the byte whatever it held, and leaves the sound at 512
  // bytes. The second sound changes only its rate, yet its line still ends with 256 -> 256 bytes.
  const Bytes voice_b = bank_with([](sf::BankPlan& plan) {
    plan.entries[0].data[40] ^= 0x01;
    plan.entries[1].sampleRate = 22050;
  });
  // The folder held level1.map, old.map and zz.map. Now old.map is gone, zz.map grows from 7 to 8
  // bytes and aaa.map is put last. The removed file is reported first because it followed
  // level1.map, which is unchanged and gives no line.
  const Bytes reordered = archive_with([](uf::FixtureFolder& root) {
    uf::FixtureFolder& maps = *folder(root, "maps");
    maps.files = {uf::stored_file("level1.map", sf::patterned(20, 1)), uf::stored_file("zz.map", sf::patterned(8, 3)),
                  uf::stored_file("aaa.map", sf::patterned(2, 4))};
  });
  // Swaps the storage of the two root files while keeping their contents. The comparison has to
  // work on unpacked data for this pair to count as equal.
  const Bytes recompressed = archive_with([](uf::FixtureFolder& root) {
    root.files = {uf::compressed_file("readme.txt", uf::bytes_of("hello")), uf::stored_file("poem.txt", poem())};
  });
  // Guards the case below: if both archives were the same bytes, finding no difference would prove
  // nothing about stored against compressed files.
  ASSERT_NE(recompressed, kArchive);
  // An archive holding an archive of one file, a.txt, holding `text`.
  const auto inner_archive = [](const Bytes& text) {
    // The inner archive is stored as an ordinary file entry of the outer one. The matching case
    // expects a single line for inner.LNK and no lines for what lies within it.
    uf::FixtureFolder inner;
    inner.files = {uf::stored_file("a.txt", text)};
    uf::FixtureFolder outer;
    outer.files = {uf::stored_file("inner.LNK", uf::build_archive(inner))};
    return uf::build_archive(outer);
  };
  // Repeats the inner archive alone to learn its length. The texts one and two are both 3 bytes
  // long, so this size holds for either side.
  uf::FixtureFolder sized;
  sized.files = {uf::stored_file("a.txt", uf::bytes_of("one"))};
  const std::string inner_size = n(uf::build_archive(sized).size());
  const std::string wall_size = n(kTexture.size());
  const std::string voice_size = n(kBank.size());
  run_cases({
      {"the same archive", kArchive, kArchive, 0, "", ""},
      {"the same content, stored and compressed the other way round", kArchive, recompressed, 0, "", ""},
      {"a plain file added", kArchive,
       archive_with([](uf::FixtureFolder& root) {
         // The word added is padded with spaces to the width of changed and removed, so the paths
         // line up in one column.
         folder(root, "maps")->files.push_back(uf::stored_file("new.map", uf::bytes_of("new")));
       }),
       1, "added   maps/new.map: 3 bytes\n", ""},
      {"a folder and its file removed", kArchive,
       archive_with([](uf::FixtureFolder& root) { root.folders.pop_back(); }), 1,
       "removed snd/\nremoved snd/VOICE.SDT: " + voice_size + " bytes\n", ""},
      {"a stored file changed", kArchive,
       archive_with([](uf::FixtureFolder& root) { root.files[0] = uf::stored_file("readme.txt", uf::bytes_of("hello!")); }),
       1, "changed readme.txt: 5 -> 6 bytes\n", ""},
      {"a compressed file changed by one byte", kArchive,
       archive_with([](uf::FixtureFolder& root) {
         // One byte changes and the length does not, so the line reads 200 -> 200. These are
         // unpacked sizes; the compressed lengths do not show in the text.
         Bytes text = poem();
         text[100] = 'X';
         root.files[1] = uf::compressed_file("poem.txt", text);
       }),
       1, "changed poem.txt: 200 -> 200 bytes\n", ""},
      {"removed, changed and added in one folder, in the merged order", kArchive, reordered, 1,
       "removed maps/old.map: 5 bytes\nchanged maps/zz.map: 7 -> 8 bytes\nadded   maps/aaa.map: 2 bytes\n", ""},
      {"a texture entry: the pixels of one image", kArchive,
       archive_with([&](uf::FixtureFolder& root) { set_texture(root, wall_b); }), 1,
       "changed tex/wall.ssh: " + wall_size + " -> " + wall_size + " bytes\n"
       "  changed image 0 wall: 3 of 16 pixels differ\n", ""},
      {"a bank entry: one sound's data, another's rate", kArchive,
       archive_with([&](uf::FixtureFolder& root) {
         *file(*folder(root, "snd"), "VOICE.SDT") = uf::stored_file("VOICE.SDT", voice_b);
       }),
       1,
       "changed snd/VOICE.SDT: " + voice_size + " -> " + voice_size + " bytes\n"
       "  changed sound HELLO: 512 -> 512 bytes\n"
       "  changed sound BOOM: 11025 -> 22050 Hz, 256 -> 256 bytes\n", ""},
      {"a bank entry compressed on one side and edited", kArchive,
       archive_with([&](uf::FixtureFolder& root) {
         *file(*folder(root, "snd"), "VOICE.SDT") = uf::compressed_file("VOICE.SDT", voice_b);
       }),
       1,
       "changed snd/VOICE.SDT: " + voice_size + " -> " + voice_size + " bytes\n"
       "  changed sound HELLO: 512 -> 512 bytes\n"
       "  changed sound BOOM: 11025 -> 22050 Hz, 256 -> 256 bytes\n", ""},
      {"an archive inside the archive: a plain file", inner_archive(uf::bytes_of("one")), inner_archive(uf::bytes_of("two")),
       1, "changed inner.LNK: " + inner_size + " -> " + inner_size + " bytes\n", ""},
      {"a texture entry that became a plain file", kArchive,
       archive_with([](uf::FixtureFolder& root) { set_texture(root, uf::bytes_of("not a picture")); }), 1,
       "changed tex/wall.ssh: " + wall_size + " -> 13 bytes\n", ""},
  });
}

TEST(Diff, Textures) {
  // Starts from the palette that the 4-bit fixture derives and replaces slot 0 only. No pixel
  // index changes, but pixels are compared by the colour they show, so the 8 using slot 0 count as
  // different.
  const Bytes recoloured = texture_with([](TexturePlan& plan) {
    const pigmentor::fixtures::SshFile door = pigmentor::fixtures::ssh_4bit(plan.door);
    plan.door_palette = door.paletteEntries;
    plan.door_palette[0] = {0x12, 0x34, 0x56, 0xFF};  // the ink: the letter's 8 pixels
  });
  // Both sides get the same extra slot with a different red value. The files then differ in bytes
  // though no image does, which calls for the line about other bytes instead of a silent status 0.
  const auto spare_entry = [](std::uint8_t red) {
    return texture_with([red](TexturePlan& plan) {
      plan.door_palette = pigmentor::fixtures::ssh_4bit(plan.door).paletteEntries;
      plan.door_palette.push_back({red, 0, 0, 0xFF});  // past the colours any pixel uses
    });
  };
  // A pixel count appears only when both images have the same dimensions. A wall that goes from
  // 4x4 to 2x4 gets just its sizes, while a change from 4-bit to 8-bit still reports 0 of 16.
  run_cases({
      {"the same texture", kTexture, kTexture, 0, "", ""},
      {"a palette colour: every pixel that uses it", kTexture, recoloured, 1,
       "changed image 1 door: 8 of 16 pixels differ\n", ""},
      {"a palette entry no pixel uses", spare_entry(1), spare_entry(2), 1,
       "changed other bytes (every image's pixels are the same)\n", ""},
      {"a tag renamed and an image added", kTexture,
       texture_with([](TexturePlan& plan) {
         // A new tag does not break the pair: image 1 stays matched with image 1 and is reported
         // once, with 0 of 16 pixels. Sounds in a bank behave otherwise, as they are matched by
         // name.
         plan.door_tag = "dooR";
         plan.roof = true;
       }),
       1, "changed image 1 door -> dooR: 0 of 16 pixels differ\nadded   image 2 roof: 8-bit 2x2\n", ""},
      {"an image removed", texture_with([](TexturePlan& plan) { plan.roof = true; }), kTexture, 1,
       "removed image 2 roof: 8-bit 2x2\n", ""},
      {"an image of another pixel type, the same pixels", kTexture,
       texture_with([](TexturePlan& plan) { plan.door_as_8bit = true; }), 1,
       "changed image 1 door: 4-bit -> 8-bit, 0 of 16 pixels differ\n", ""},
      {"an image of another size", kTexture,
       texture_with([](TexturePlan& plan) { plan.wall = pigmentor::fixtures::painted_picture(2, 4, 3, true); }), 1,
       "changed image 0 wall: 4x4 -> 2x4\n", ""},
  });
}

TEST(Diff, Banks) {
  // NEW goes in front and THEME is dropped from the end, so HELLO and BOOM each move one place.
  // They give no line, because sounds pair by name and not by position. The change of layout is
  // reported before the sounds.
  const Bytes renamed = bank_with([](sf::BankPlan& plan) {
    plan.layout = sf::Layout::HeaderTable;
    plan.entries.pop_back();
    plan.entries.insert(plan.entries.begin(), {.name = "NEW", .formatCode = sf::kVag, .data = sf::vag_square_wave(2)});
  });
  // A renamed sound is one removed and one added. HELLO and BOOM come before the first remaining
  // pair, THEME, so both removals precede both additions. The text writes control bytes as \x01
  // and \x1B, so the sequence ESC [2J cannot clear a terminal, while the quote stays as it is.
  const Bytes named = bank_with([](sf::BankPlan& plan) {
    plan.entries[0].name = "A\x01\"Q";
    plan.entries[1].name = "E\x1B[2J";
  });
  const std::string theme_bytes = n(sf::silent_mp2_frames(1).size());
  run_cases({
      {"the same bank", kBank, kBank, 0, "", ""},
      {"another layout, a sound added first and the last removed", kBank, renamed, 1,
       "changed layout: inline -> table\n"
       "added   sound NEW: vag, 22050 Hz, 32 bytes\n"
       "removed sound THEME: mp2, 48000 Hz, " + theme_bytes + " bytes\n", ""},
      {"a sound turned from VAG into MP2", kBank,
       bank_with([](sf::BankPlan& plan) {
         // Format and data change together and the rate stays, so the line names the formats and
         // the lengths but no Hz.
         plan.entries[1].formatCode = sf::kMp2;
         plan.entries[1].data = sf::silent_mp2_frames(1);
       }),
       1, "changed sound BOOM: vag -> mp2, 256 -> " + theme_bytes + " bytes\n", ""},
      {"names with control bytes and quotes, as list prints them", kBank, named, 1,
       "removed sound HELLO: vag, 22050 Hz, 512 bytes\n"
       "removed sound BOOM: vag, 11025 Hz, 256 bytes\n"
       "added   sound A\\x01\"Q: vag, 22050 Hz, 512 bytes\n"
       "added   sound E\\x1B[2J: vag, 11025 Hz, 256 bytes\n", ""},
      {"one name twice: the second with the second", bank_with([](sf::BankPlan& plan) { plan.entries[1].name = "HELLO"; }),
       bank_with([](sf::BankPlan& plan) {
         // Both banks hold HELLO twice, and only the second is cut from 256 to 128 bytes. Matching
         // the k-th with the k-th gives one change; the first pair, 512 bytes on each side, stays
         // silent.
         plan.entries[1].name = "HELLO";
         plan.entries[1].data.resize(128);
       }),
       1, "changed sound HELLO: 256 -> 128 bytes\n", ""},
      {"filler bytes between the parts, which no reader reads", kBank,
       bank_with([](sf::BankPlan& plan) { plan.gap = 4; }), 1, "changed other bytes (every sound is the same)\n", ""},
  });
}

TEST(Diff, Trouble) {
  // The baselines are copied first because store_le32 writes into the buffer it is given.
  Bytes cut_texture = kTexture;
  // The image directory starts at 16 and takes 8 bytes per entry, so entry 1 is at 24. Its offset
  // field follows the four-character tag, at 28.
  grim::store_le32(cut_texture, 16 + 8 + 4, 5000);  // image 1's header past the end
  Bytes lost_root = kArchive;
  // Overwrites the field that locates the root folder's record with a position far beyond the end.
  // Without a root nothing can be compared, so only a message is expected.
  grim::store_le32(lost_root, 20, 900000);
  Bytes header_table_cut = bank_with([](sf::BankPlan& plan) { plan.layout = sf::Layout::HeaderTable; });
  // That is 66 bytes: the first header ends at 56 and 10 bytes of the second remain. The message
  // concerns the table of 3 entries as a whole, and the readable first header yields no line of
  // its own.
  header_table_cut.resize(4 + 12 + 40 + 10);  // the first header whole, the second not
  // The directory ends at 32, so 40 bytes keep it whole, but image 0's header needs bytes 32 to 48
  // and image 1's starts at 112. Each image gets its own message. The cut at 20 bytes fails
  // earlier, in the directory, and gives only one.
  const Bytes short_texture(kTexture.begin(), kTexture.begin() + 40);
  const std::string wall_size = n(kTexture.size());
  const std::string texture_size = n(kTexture.size());
  // Trouble is reported per side, so two unknown files give two messages. Differences already
  // found stay in the text: a damaged texture entry is still listed as changed, with its sizes,
  // although the status is 2.
  run_cases({
      {"a texture and an archive", kTexture, kArchive, 2, "",
       "grimkit: old is a texture and new an archive: diff compares two files of one kind\n"},
      {"an archive and a bank", kArchive, kBank, 2, "",
       "grimkit: old is an archive and new a bank: diff compares two files of one kind\n"},
      {"not a game file", uf::bytes_of("nothing we know"), kArchive, 2, "",
       "grimkit: old: not a texture, archive or sound bank\n"},
      {"neither is a game file", uf::bytes_of("x"), uf::bytes_of("y"), 2, "",
       "grimkit: old: not a texture, archive or sound bank\ngrimkit: new: not a texture, archive or sound bank\n"},
      {"a damaged entry: the rest still compared", three_files(false), three_files(true), 2, "",
       "grimkit: new: b.bin: its data reaches past the end of the file\n"},
      {"an archive whose root cannot be read", kArchive, lost_root, 2, "",
       "grimkit: new: damaged archive: the root folder: its folder record lies outside the file\n"},
      {"a sound of an unknown format", kBank,
       bank_with([](sf::BankPlan& plan) { plan.entries[2].formatCode = 0x1234; }), 2, "",
       "grimkit: new: THEME: unknown sound format (field value: 0x1234)\n"},
      {"a bank whose header table is cut", kBank, header_table_cut, 2, "",
       "grimkit: new: damaged bank: its header table of 3 entries reaches past the end of the file\n"},
      {"a damaged image", kTexture, cut_texture, 2, "",
       "grimkit: new: image 1 is truncated: the image header needs 16 bytes from offset 5000, the file holds " +
           texture_size + "\n"},
      {"a texture entry cut short", kArchive,
       archive_with([&](uf::FixtureFolder& root) { set_texture(root, short_texture); }), 2,
       "changed tex/wall.ssh: " + wall_size + " -> 40 bytes\n",
       "grimkit: new: tex/wall.ssh: image 0 is truncated: the image header needs 16 bytes from offset 32, the file "
       "holds 40\n"
       "grimkit: new: tex/wall.ssh: image 1 is truncated: the image header needs 16 bytes from offset 112, the file "
       "holds 40\n"},
      {"a texture entry whose directory is cut", kArchive,
       archive_with([&](uf::FixtureFolder& root) { set_texture(root, Bytes(kTexture.begin(), kTexture.begin() + 20)); }),
       2, "changed tex/wall.ssh: " + wall_size + " -> 20 bytes\n",
       "grimkit: new: tex/wall.ssh: the image directory of 2 entries needs 16 bytes from offset 16, the file holds "
       "20\n"},
  });
}

// The JSON document of one archive pair holding every kind of difference,
// and of an archive with a damaged entry, exactly.
TEST(Diff, Json) {
  // One changed pixel and an added roof image, so the file grows and its size has to be taken from
  // wall_b itself.
  const Bytes wall_b = texture_with([](TexturePlan& plan) {
    plan.wall.set(0, 0, {1, 2, 3, 4});
    plan.roof = true;
  });
  const Bytes voice_b = bank_with([](sf::BankPlan& plan) { plan.entries[0].name = "H\"I\x01"; });
  const Bytes b = archive_with([&](uf::FixtureFolder& root) {
    root.files[0] = uf::stored_file("readme.txt", uf::bytes_of("hello!"));
    set_texture(root, wall_b);
    *file(*folder(root, "snd"), "VOICE.SDT") = uf::stored_file("VOICE.SDT", voice_b);
    // Takes out the second file of maps, old.map. Both lookups must yield the same folder, since
    // an iterator is only valid for the vector it came from.
    folder(root, "maps")->files.erase(folder(root, "maps")->files.begin() + 1);
    // The folder is appended last, so it closes the list: first the folder itself, with a trailing
    // slash, then the file within it.
    root.folders.push_back({"new", {uf::compressed_file("x.bin", poem())}, {}});
  });
  // The packed length comes from the fixture's own encoder, so the expected JSON does not depend
  // on how well it compresses.
  const std::string stored_x = n(uf::compressed_file("x.bin", poem()).stored.size());
  // For a file kept uncompressed the size and the stored length are equal, so one argument fills
  // both fields.
  const auto stored = [](std::size_t size) {
    return "{\"size\": " + n(size) + ", \"stored\": " + n(size) + ", \"method\": \"stored\"}";
  };
  // The end of an image object, from the pixel type to its closing brace. The opening brace and
  // the tag are written at each use, and both sides share the rest because only a pixel differs.
  const std::string wall_image = R"("pixel_type": 32, "width": 4, "height": 4, "palette_colours": 0})";
  const grimkit::DiffReport report = grimkit::diff_files({"old", kArchive}, {"new", b});
  EXPECT_EQ(report.status, 1);
  // An exact match pins the order of the fields, the spacing, the line break before each entry and
  // the final newline, so a harmless-looking change of format fails here.
  EXPECT_EQ(report.json,
            R"({"a": "old", "b": "new", "kind": "archive", "entries": [)"
            "\n    "
            R"({"change": "changed", "path": "readme.txt", "type": "file", "a": )" + stored(5) + ", \"b\": " +
                stored(6) + "},\n    " +
            R"({"change": "removed", "path": "maps/old.map", "type": "file", "a": )" + stored(5) + "},\n    " +
            R"({"change": "changed", "path": "tex/wall.ssh", "type": "file", "a": )" + stored(kTexture.size()) +
                ", \"b\": " + stored(wall_b.size()) +
                R"(, "kind": "texture", "images": [{"change": "changed", "index": 0, "pixels": 16, "pixels_changed": 1, )"
                R"("a": {"tag": "wall", )" + wall_image + R"(, "b": {"tag": "wall", )" + wall_image +
                R"(}, {"change": "added", "index": 2, "b": {"tag": "roof", "pixel_type": 8, "width": 2, "height": 2, )"
                R"("palette_colours": 2}}]},)"
                "\n    " +
            R"({"change": "changed", "path": "snd/VOICE.SDT", "type": "file", "a": )" + stored(kBank.size()) +
                ", \"b\": " + stored(voice_b.size()) +
                R"(, "kind": "bank", "layout": {"a": "inline", "b": "inline"}, "entries": [)"
                R"({"change": "removed", "name": "HELLO", "a": {"format": "vag", "rate": 22050, "bytes": 512}}, )"
                R"({"change": "added", "name": "H\"I\u0001", "b": {"format": "vag", "rate": 22050, "bytes": 512}}]},)"
                "\n    "
                R"({"change": "added", "path": "new/", "type": "folder"},)"
                "\n    "
                R"({"change": "added", "path": "new/x.bin", "type": "file", "b": {"size": 200, "stored": )" +
                stored_x + R"(, "method": "refpack"}}]})"
                "\n");
  // The text comes from the same report as the JSON, so both must list the same changes in the
  // same order. Lines about images and sounds are indented by two spaces under their file.
  EXPECT_EQ(report.text,
            "changed readme.txt: 5 -> 6 bytes\n"
            "removed maps/old.map: 5 bytes\n"
            "changed tex/wall.ssh: " + n(kTexture.size()) + " -> " + n(wall_b.size()) + " bytes\n"
            "  changed image 0 wall: 1 of 16 pixels differ\n"
            "  added   image 2 roof: 8-bit 2x2\n"
            "changed snd/VOICE.SDT: " + n(kBank.size()) + " -> " + n(voice_b.size()) + " bytes\n"
            "  removed sound HELLO: vag, 22050 Hz, 512 bytes\n"
            "  added   sound H\"I\\x01: vag, 22050 Hz, 512 bytes\n"
            "added   new/\n"
            "added   new/x.bin: 200 bytes\n");

  // An entry that cannot be read has a side and an error in place of a change. The path is a field
  // of its own, so the error text does not repeat it as the printed message does.
  const grimkit::DiffReport damaged = grimkit::diff_files({"old", three_files(false)}, {"new", three_files(true)});
  EXPECT_EQ(damaged.json, "{\"a\": \"old\", \"b\": \"new\", \"kind\": \"archive\", \"entries\": [\n    "
                          R"({"path": "b.bin", "side": "b", "error": "its data reaches past the end of the file"}]})"
                          "\n");
  // A texture entry that cannot be read: the entry changed, and what could not be read after it.
  const Bytes cut = archive_with([](uf::FixtureFolder& root) { set_texture(root, Bytes(kTexture.begin(), kTexture.begin() + 20)); });
  // The changed entry carries sizes only, with no kind or images, because the new side's directory
  // could not be read.
  EXPECT_EQ(grimkit::diff_files({"old", kArchive}, {"new", cut}).json,
            "{\"a\": \"old\", \"b\": \"new\", \"kind\": \"archive\", \"entries\": [\n    "
            R"({"change": "changed", "path": "tex/wall.ssh", "type": "file", "a": )" + stored(kTexture.size()) +
                ", \"b\": " + stored(20) + "},\n    " +
            R"({"path": "tex/wall.ssh", "side": "b", "error": "the image directory of 2 entries needs 16 bytes from )"
            R"(offset 16, the file holds 20"}]})"
            "\n");
  // The same files: an empty list of differences.
  EXPECT_EQ(grimkit::diff_files({"old", kBank}, {"new", kBank}).json,
            R"({"a": "old", "b": "new", "kind": "bank", "layout": {"a": "inline", "b": "inline"}, "entries": []})"
            "\n");
  // A file that cannot be read at all gives no document.
  EXPECT_EQ(grimkit::diff_files({"old", kArchive}, {"new", kBank}).json, "");
}

}  // namespace
