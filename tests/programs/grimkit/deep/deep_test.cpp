// pack --deep in memory: a game archive extracted with extract --deep (into
// an output tree in memory) packs back into the archive byte for byte, for
// every picture and sound form and thread count; each kind of edit changes
// only the edited entries' records and data, and extracts again to the
// edited tree; every refusal with its text and status, nothing written.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "game_archive.h"
#include "memory_files.h"
#include "memory_tree.h"
#include "platform/console.h"
#include "grimkit/entries.h"
#include "grimkit/extract.h"
#include "grimkit/image_read.h"
#include "grimkit/options.h"
#include "grimkit/pack.h"
#include "grimkit/texture_image.h"
#include "grimkit/texture_pack.h"
#include "lnk/walk.h"
#include "png/png.h"
#include "png/png_read.h"
#include "ssh_fixture.h"
#include "texture_fixture.h"
#include "vag/vag_adpcm.h"
#include "vag/vag_encoder.h"
#include "vag/wav_reader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Tree = std::map<std::string, Bytes>;  // files by path; folders as "path/"
using grim::testing::MemoryFiles;
namespace ssh_fx = pigmentor::fixtures;
using grimkit::fixtures::game_archive;

Bytes text(const std::string& words) { return Bytes(words.begin(), words.end()); }

// Goes through the real command-line parser, so extract and pack get the same options a user's
// arguments would give. A rejected argument is recorded as a test failure, and the options come
// back as far as they were filled.
grimkit::Options parsed(std::vector<std::string> arguments) {
  grimkit::Options options;
  std::string error;
  EXPECT_TRUE(grimkit::parse_command_line(arguments, options, error)) << error;
  return options;
}

// extract --deep of `archive` (as G.LNK) with `more` options: the tree below the output folder.
Tree extract_deep(const Bytes& archive, std::vector<std::string> more = {}) {
  std::vector<std::string> arguments = {"extract", "--deep", "-q", "G.LNK"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  grimkit::ExtractSettings settings;
  // The loader ignores the path it is asked for and hands over the archive from memory, so no
  // G.LNK has to exist. A failed allocation is reported as a failed load.
  settings.load = [&](const std::string&, grim::ByteBuffer& bytes, std::string&) {
    if (!bytes.allocate(archive.size())) return false;
    std::copy(archive.begin(), archive.end(), bytes.data());
    return true;
  };
  grim::testing::MemoryTree out;
  grim::CapturedConsole console;
  EXPECT_EQ(grimkit::extract_into(out, parsed(arguments), console, settings), 0) << console.err_text;
  Tree tree(out.files.begin(), out.files.end());
  // A folder becomes a key ending in a slash with no content, so an empty folder survives into the
  // tree and comparing two trees compares their folders as well. The empty name is skipped because
  // it would give the key "/".
  for (const std::string& folder : out.folders)
    if (!folder.empty()) tree[folder + "/"] = {};
  return tree;
}

// The extracted tree planted as x/G/..., beside the original G.LNK.
void plant(MemoryFiles& files, const Bytes& original, const Tree& tree) {
  // The original goes in under the name that pack's --like option asks for. The tree goes below
  // x/, so the folder to pack is x/G.
  files.files["G.LNK"] = original;
  for (const auto& [path, bytes] : tree) {
    // The trailing slash is what tells a folder from a file here, so a path must not be empty.
    // "G/empty/" becomes the folder x/G/empty, without the slash.
    if (path.back() == '/')
      files.folders.insert("x/" + path.substr(0, path.size() - 1));
    else
      files.files["x/" + path] = bytes;
  }
}

// The outcome of one pack run. The status starts at -1 so that a value never filled in cannot pass
// for success.
struct Packed {
  int status = -1;
  std::string err;
};

// Packs x/G to N.LNK, with the extra options after the fixed ones. The same in-memory files serve
// both file arguments of pack_with, so the caller plants the input there and finds the result in
// files.written afterwards.
Packed pack(MemoryFiles& files, std::vector<std::string> more) {
  std::vector<std::string> arguments = {"pack", "x/G", "-o", "N.LNK", "--like", "G.LNK"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  grim::CapturedConsole console;
  const int status = grimkit::pack_with(parsed(arguments), files, files, console);
  return {status, console.err_text};
}

TEST(DeepPack, AnUnchangedDeepExtractionPacksBackByteForByte) {
  // Pack is never told which picture or sound form was extracted: the loop passes only --deep and
  // the thread count, so pack has to recognise the form from the files themselves.
  const Bytes original = game_archive();
  for (const std::vector<std::string>& form :
       std::vector<std::vector<std::string>>{{}, {"--image", "tga"}, {"--sound", "vag"}, {"--image", "tga", "--sound", "vag"}}) {
    const Tree tree = extract_deep(original, form);
    // Without this check the test could pass for nothing: had extract left the textures as they
    // were, packing them back would be a plain copy.
    ASSERT_EQ(tree.count("G/tex/t8.ssh"), 0u);  // converted, not raw
    for (const std::string jobs : {"1", "16"}) {
      SCOPED_TRACE((form.empty() ? "png wav" : form.back()) + " -j " + jobs);
      // Fresh files for each run, so that an archive written by one thread count cannot satisfy
      // the check of the next.
      MemoryFiles files;
      plant(files, original, tree);
      const Packed packed = pack(files, {"--deep", "-j", jobs});
      ASSERT_EQ(packed.status, 0) << packed.err;
      EXPECT_EQ(packed.err, "");
      EXPECT_TRUE(files.written["N.LNK"] == original);
    }
  }
}

// --- edits

// Each file entry of an archive by path: where its entry lies and the entry.
struct EntryPlace {
  // The byte offset of the entry's record in the archive. With lnk::kFileEntrySize it gives the
  // range of bytes that an edit of this entry may change.
  std::size_t slot = 0;
  lnk::FileEntry entry;
};
// Gathers both maps in a single walk. The keys are copies of the paths, so they stay usable after
// the walk, and if a path came twice the later one would replace the earlier.
struct Places final : lnk::ArchiveVisitor {
  std::map<std::string, EntryPlace> files;
  std::map<std::string, std::uint32_t> folders;  // record offsets, by path ("" the root)
  // The root comes with an empty path and a nested folder with a trailing slash, as in
  // "tex/deep/". The folder names in the edit table have to be spelled the same way.
  bool enter_folder(const lnk::FolderStep& folder) override {
    folders[std::string(folder.path)] = folder.recordOffset;
    return true;
  }
  bool leave_folder(const lnk::FolderStep&, const lnk::FolderRecord*) override { return true; }
  bool file(const lnk::FileStep& file) override {
    files[std::string(file.path)] = {file.slot, file.entry};
    return true;
  }
  bool fault(const lnk::Fault&) override { return false; }
};

// A walk that fails is recorded as a test failure, and the places found up to then are still
// returned.
Places places_of(const Bytes& archive) {
  Places places;
  EXPECT_TRUE(lnk::walk_archive(archive, places));
  return places;
}

// What extract makes of a texture whose image `index` has pixel (0, 0)
// painted with the colour of pixel (1, 0): the PNG it gives for that image.
Bytes edited_picture(const Bytes& texture_bytes, unsigned index) {
  // Starts from the picture that extract gives, so the edit is made on the pixels a user would
  // see.
  Bytes png;
  std::string error;
  EXPECT_TRUE(grimkit::texture_image_to_png(texture_bytes, index, png, error)) << error;
  grim::RgbaPixels pixels;
  EXPECT_TRUE(grimkit::read_image(png, pixels, error)) << error;
  // A pixel is four bytes, so bytes 4 to 7 are pixel (1, 0) and bytes 0 to 3 are pixel (0, 0).
  // Reusing a colour the picture already has keeps the edit valid for a paletted image, whose
  // palette need not hold any other. The picture must be at least two pixels wide.
  std::copy(pixels.rgba.begin() + 4, pixels.rgba.begin() + 8, pixels.rgba.begin());
  Bytes texture = texture_bytes;
  EXPECT_TRUE(grimkit::pack_texture_image(texture, index, pixels, false, error)) << error;
  // The PNG is made again from the packed texture instead of from the edited pixels. The extracted
  // trees are compared byte for byte, so the expected file must be the one extract itself would
  // write.
  EXPECT_TRUE(grimkit::texture_image_to_png(texture, index, png, error)) << error;
  return png;
}

// The content of entry `path` of an archive.
Bytes entry_content(const Bytes& archive, const std::string& path) {
  // The content comes back unpacked, so a RefPack entry gives the same bytes as a stored one. If
  // nothing can be returned, the test fails and the caller gets an empty vector.
  std::vector<grimkit::ArchiveEntry> entries;
  std::string error;
  EXPECT_TRUE(grimkit::list_archive(archive, entries, error)) << error;
  for (const auto& entry : entries) {
    Bytes bytes;
    if (entry.path == path && grimkit::unpack_archive_entry(entry, bytes, error)) return bytes;
  }
  ADD_FAILURE() << "no entry " << path;
  return {};
}

// A WAV of the entry's sound made quieter: what pack encodes it to and extract decodes back.
struct SoundEdit {
  // The file the user would put into the tree before packing.
  Bytes wav;
  // The file expected when the packed archive is extracted again. It differs from the one above
  // because VAG encoding is lossy.
  Bytes extracted;
};
SoundEdit quieter(const Bytes& wav_file) {
  std::vector<std::int16_t> samples;
  vag::WavSound sound;
  vag::WavFault fault;
  EXPECT_TRUE(vag::read_wav(wav_file, sound, fault));
  // Halving cannot leave the 16-bit range, so the cast loses nothing. The division rounds towards
  // zero: -12001 becomes -6000.
  for (auto& sample : sound.samples) sample = static_cast<std::int16_t>(sample / 2);
  vag::VagEncoding encoded;
  vag::EncodeFault encode_fault;
  EXPECT_TRUE(vag::encode_vag(sound.samples, sound.loop, encoded, encode_fault));
  // Decoding fills samples anew and returns the loop found in the encoded data. The extracted WAV
  // is built from these two and not from the input, because extract has only the encoded data to
  // go by.
  const auto loop = vag::decode_vag(encoded.data, samples);
  return {vag::make_wav(sound.samples, sound.rate, sound.loop), vag::make_wav(samples, sound.rate, loop)};
}

// One row of the edit table: a change to the tree, and the records in the archive that may change
// because of it.
struct Edit {
  std::string name;
  // Gets two trees because what is packed and what comes out again can differ, as with a sound. An
  // edit that comes back unchanged has to be made in both.
  std::function<void(Tree& tree, Tree& expected, const Bytes& original)> make;
  std::set<std::string> entries;  // the entries whose records may change
  std::set<std::string> folders;  // the folders whose records may change
};

TEST(DeepPack, EachEditChangesOnlyItsEntriesAndExtractsToTheEditedTree) {
  const Bytes original = game_archive();
  // Replacing content may change only that entry's own file entry. Adding or removing an entry may
  // change only the record of the folder that holds it, where the empty name stands for the root.
  const std::vector<Edit> edits = {
      {"a picture",
       [](Tree& tree, Tree& expected, const Bytes& a) {
         tree["G/tex/t32.png"] = expected["G/tex/t32.png"] = edited_picture(entry_content(a, "tex/t32.ssh"), 0);
       },
       {"tex/t32.ssh"}, {}},
      {"an image of several, paletted",
       [](Tree& tree, Tree& expected, const Bytes& a) {
         // Only image 0 of the three is replaced. The expected tree keeps the other two pictures
         // as first extracted, so the repacked texture must still give those exactly.
         tree["G/tex/multi/0-body.png"] = expected["G/tex/multi/0-body.png"] =
             edited_picture(entry_content(a, "tex/multi.ssh"), 0);
       },
       {"tex/multi.ssh"}, {}},
      {"a sound",
       [](Tree& tree, Tree& expected, const Bytes&) {
         // The edit is computed before the tree's WAV is overwritten, since it starts from that
         // file. The sound lies inside a bank, so the record allowed to change is the bank's,
         // snd/table.SDT.
         const SoundEdit edit = quieter(tree["G/snd/table/LOOP.wav"]);
         tree["G/snd/table/LOOP.wav"] = edit.wav;
         expected["G/snd/table/LOOP.wav"] = edit.extracted;
       },
       {"snd/table.SDT"}, {}},
      {"a plain file",
       [](Tree& tree, Tree& expected, const Bytes&) { tree["G/tex/notes.txt"] = expected["G/tex/notes.txt"] = text("new"); },
       {"tex/notes.txt"}, {}},
      {"an added file",
       [](Tree& tree, Tree& expected, const Bytes&) { tree["G/tex/deep/added.txt"] = expected["G/tex/deep/added.txt"] = text("+"); },
       {}, {"tex/deep/"}},
      {"a removed texture",
       [](Tree& tree, Tree& expected, const Bytes&) { tree.erase("G/logo.png"); expected.erase("G/logo.png"); },
       {}, {""}},
      {"a removed bank",
       [](Tree& tree, Tree& expected, const Bytes&) {
         // The prefix also matches the key "G/snd/inline/" itself, so the folder goes along with
         // its sounds. Leaving the empty folder behind would not be the removal of the bank.
         for (Tree* t : {&tree, &expected})
           std::erase_if(*t, [](const auto& file) { return file.first.starts_with("G/snd/inline/"); });
       },
       {}, {"snd/"}},
  };
  const Tree extracted = extract_deep(original);
  // The offsets of the original are the yardstick for every edit, so they are read once, before
  // the loop.
  const Places before = places_of(original);
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    Tree tree = extracted;
    Tree expected = extracted;
    edit.make(tree, expected, original);
    MemoryFiles files;
    plant(files, original, tree);
    const Packed packed = pack(files, {"--deep"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    const Bytes& result = files.written["N.LNK"];
    // Compares the whole trees, folders included, so this also shows that everything outside the
    // edit extracts as before.
    EXPECT_EQ(extract_deep(result), expected);
    // Every byte of the original that changed lies in an edited entry's
    // file entry or an edited folder's record; every other entry is where it was.
    std::vector<std::pair<std::size_t, std::size_t>> allowed;
    // Each range is an offset and a length. The lookup with at() throws on a path the original
    // lacks, so a misspelt name in the table fails the test instead of going unnoticed.
    for (const auto& path : edit.entries) allowed.emplace_back(before.files.at(path).slot, lnk::kFileEntrySize);
    for (const auto& path : edit.folders) allowed.emplace_back(before.folders.at(path), lnk::kFolderRecordSize);
    // The loop below reads the result at every offset of the original, so a shorter result has to
    // stop the test here. Bytes past the original's end are new data and are not compared.
    ASSERT_GE(result.size(), original.size());
    for (std::size_t at = 0; at < original.size(); ++at) {
      if (result[at] == original[at]) continue;
      // A range takes in its first byte but not the one after its last: a record of length n at
      // offset s covers s to s + n - 1.
      const bool inside = std::any_of(allowed.begin(), allowed.end(),
                                      [&](const auto& r) { return at >= r.first && at < r.first + r.second; });
      EXPECT_TRUE(inside) << "byte " << at << " changed";
    }
    const Places after = places_of(result);
    for (const auto& [path, place] : before.files) {
      // Edited entries may move, and removed ones have no place to compare. Any other entry must
      // keep both its data offset and its stored size.
      if (edit.entries.count(path) != 0 || after.files.count(path) == 0) continue;
      EXPECT_EQ(after.files.at(path).entry.dataOffset, place.entry.dataOffset) << path;
      EXPECT_EQ(after.files.at(path).entry.storedSize, place.entry.storedSize) << path;
    }
  }
}

// --- refusals

Bytes png_of(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> colour) {
  // A picture of one flat colour, four bytes to a pixel: 2x3 gives 24 bytes.
  Bytes rgba;
  for (std::uint32_t k = 0; k < width * height; ++k) rgba.insert(rgba.end(), colour.begin(), colour.end());
  png::PngImage image;
  image.width = width;
  image.height = height;
  image.pixels = rgba;
  Bytes png;
  png::PngWriteFault fault;
  EXPECT_TRUE(png::write_png(image, png::PngOptions{}, png, fault));
  return png;
}

// One row of the refusal table. The whole error output is compared, so the wording, the order of
// the lines and the absence of further lines all count.
struct Refusal {
  std::string name;
  std::vector<std::string> options;
  std::function<void(Tree& tree)> change;
  std::string err;
  // 1 is a refusal over the files, 2 a wrong use of the command line. The test also takes 2 as the
  // sign to swap the original for a texture.
  int status = 1;
};

TEST(DeepPack, RefusalsNameTheFileAndWriteNothing) {
  const Bytes original = game_archive();
  const std::string deep = "add --deep to pack it back into that entry\n";
  // A frame holds 28 samples, so the sound is ten frames long but its loop covers less than one.
  // The file itself is a well-formed WAV, which leaves the refusal to the encoder.
  const Bytes short_loop = vag::make_wav(std::vector<std::int16_t>(280, 100), 22050, vag::SampleLoop{0, 10});
  // Without --deep only the first converted form is named. The second case therefore puts a
  // logo.ssh back, with any content, so that the music bank becomes the first entry the folder
  // lacks.
  const std::vector<Refusal> refusals = {
      {"converted forms without --deep", {}, [](Tree&) {},
       "grimkit: x/G/logo.png: it stands for the texture logo.ssh of G.LNK, which the folder lacks; " + deep},
      {"a bank's folder without --deep", {}, [](Tree& t) { t["G/logo.ssh"] = t["G/readme.txt"]; t.erase("G/logo.png"); },
       "grimkit: x/G/music: it stands for the sound bank music.SDT of G.LNK, which the folder lacks; " + deep},
      {"an entry beside its picture", {"--deep"}, [](Tree& t) { t["G/tex/t8.ssh"] = t["G/readme.txt"]; },
       "grimkit: x/G/tex/t8.png: both it and tex/t8.ssh are there for one entry; leave one of them\n"},
      {"an entry beside its folder", {"--deep"}, [](Tree& t) { t["G/snd/table.SDT"] = {}; },
       "grimkit: x/G/snd/table: both it and snd/table.SDT are there for one entry; leave one of them\n"},
      {"a PNG and a TGA for one image", {"--deep"}, [](Tree& t) { t["G/tex/t4.tga"] = t["G/tex/t4.png"]; },
       "grimkit: x/G/tex/t4.tga: both it and tex/t4.png are there for one entry; leave one of them\n"},
      {"a picture of the wrong size", {"--deep"}, [](Tree& t) { t["G/tex/t32.png"] = png_of(2, 3, {1, 2, 3, 255}); },
       "grimkit: x/G/tex/t32.png: the picture is 2x3, image 0 of the texture is 16x16\n"},
      {"a colour outside the palette", {"--deep"},
       [](Tree& t) { t["G/tex/t4.png"] = png_of(16, 12, {1, 2, 3, 255}); },
       "grimkit: x/G/tex/t4.png: pixel (0, 0) has the colour #010203FF, which is not in the palette of image 0 "
       "(--nearest takes the nearest colour of the palette)\n"},
      {"a WAV the encoder refuses", {"--deep"}, [&](Tree& t) { t["G/snd/inline/PLAIN.wav"] = short_loop; },
       "grimkit: x/G/snd/inline/PLAIN.wav: the loop from sample 0 to 10 is shorter than the two frames (56 "
       "samples) a loop needs\n"},
      {"two faults, one line each, in the archive's order", {"--deep"},
       [&](Tree& t) {
         // The faults are planted in the reverse of the expected order. The archive has snd/
         // before tex/, so the sound's line must come first, whichever thread finds its fault
         // first.
         t["G/tex/deep/inner/wall.png"] = png_of(1, 1, {0, 0, 0, 255});
         t["G/snd/inline/PLAIN.wav"] = short_loop;
       },
       "grimkit: x/G/snd/inline/PLAIN.wav: the loop from sample 0 to 10 is shorter than the two frames (56 "
       "samples) a loop needs\n"
       "grimkit: x/G/tex/deep/inner/wall.png: the picture is 1x1, image 0 of the texture is 8x8\n"},
      {"--deep with a texture as the original", {"--deep"}, [](Tree&) {},
       "grimkit: G.LNK: --deep is for archives, and this is not one\nTry 'grimkit --help' for more information.\n",
       2},
  };
  const Tree extracted = extract_deep(original);
  for (const Refusal& refusal : refusals) {
    for (const std::string jobs : {"1", "16"}) {
      SCOPED_TRACE(refusal.name + " -j " + jobs);
      Tree tree = extracted;
      refusal.change(tree);
      MemoryFiles files;
      plant(files, original, tree);
      // Puts a texture where --like expects an archive. The tree stays as extracted, so the
      // original is the only thing wrong.
      if (refusal.status == 2) files.files["G.LNK"] = entry_content(original, "tex/t8.ssh");
      std::vector<std::string> options = refusal.options;
      options.insert(options.end(), {"-j", jobs});
      const Packed packed = pack(files, options);
      EXPECT_EQ(packed.status, refusal.status);
      EXPECT_EQ(packed.err, refusal.err);
      // Holds for the case with a fault deep in the tree too: no part of the new archive may have
      // been written by then.
      EXPECT_TRUE(files.written.empty());
    }
  }
}

TEST(DeepPack, ColoursOutsideThePaletteTakeTheNearestWithNearest) {
  const Bytes original = game_archive();
  Tree tree = extract_deep(original);
  // Each channel is 5 away from pure red, so the colour itself is not in the palette. Without
  // --nearest, such a colour in this same picture is refused, as the refusal table shows.
  tree["G/tex/t4.png"] = png_of(16, 12, {250, 5, 5, 255});  // nearest: the red of the letter
  MemoryFiles files;
  plant(files, original, tree);
  const Packed packed = pack(files, {"--deep", "--nearest"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  Bytes png;
  std::string error;
  // Reads the result the long way round, from the new archive to the texture to its picture, so
  // the check covers what was really stored.
  ASSERT_TRUE(grimkit::texture_image_to_png(entry_content(files.written["N.LNK"], "tex/t4.ssh"), 0, png, error));
  const grimkit::fixtures::DecodedPng decoded = grimkit::fixtures::decode_png(png);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.picture.at(0, 0), (ssh_fx::Rgba{0xFF, 0x00, 0x00, 0xFF}));
  // The corner opposite (0, 0) in a 16x12 picture. As the picture had one flat colour, the two
  // corners show that the replacement reached from the first pixel to the last.
  EXPECT_EQ(decoded.picture.at(15, 11), (ssh_fx::Rgba{0xFF, 0x00, 0x00, 0xFF}));
}

}  // namespace

namespace {

// Names where extract --deep writes an entry's form: one that is the entry's
// own name packs back by what the file holds; one that two entries share is
// refused, since extract wrote both into it.
TEST(DeepPack, AFormAtAnEntrysOwnNameIsToldApartByContentAndOneOfTwoEntriesIsRefused) {
  using unbaler::fixtures::compressed_file;
  using unbaler::fixtures::stored_file;
  const Bytes texture = pigmentor::fixtures::make_ssh(pigmentor::fixtures::ssh_24bit(pigmentor::fixtures::painted_picture(4, 4, 9)));
  unbaler::fixtures::FixtureFolder own;
  // A texture under the name logo.png: its converted picture gets that very name, so the name
  // alone cannot tell the picture from the entry.
  own.files = {stored_file("logo.png", texture), stored_file("logo.txt", text("words"))};
  const Bytes own_name = unbaler::fixtures::build_archive(own);
  {
    const Tree tree = extract_deep(own_name);
    ASSERT_EQ(tree.count("G/logo.png"), 1u);
    // Shows that the file holds the converted picture and not the texture's own bytes; otherwise
    // the packing below would prove nothing about pictures.
    ASSERT_TRUE(png::is_png(tree.at("G/logo.png")));
    MemoryFiles files;
    plant(files, own_name, tree);
    const Packed packed = pack(files, {"--deep"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_TRUE(files.written["N.LNK"] == own_name);
    // The entry itself at its name is taken as it is.
    MemoryFiles raw;
    // The same name now holds the texture's own bytes. Pack has to see that they are no PNG and
    // store them untouched, giving the same archive as the picture did.
    plant(raw, own_name, {{"G/logo.png", texture}, {"G/logo.txt", text("words")}});
    ASSERT_EQ(pack(raw, {"--deep"}).status, 0);
    EXPECT_TRUE(raw.written["N.LNK"] == own_name);
  }
  unbaler::fixtures::FixtureFolder two;
  // A texture of several images and a bank are each extracted into a folder named after the entry
  // without its extension. For a.ssh and a.SDT that is the folder a both times.
  two.files = {compressed_file("a.ssh", grimkit::fixtures::make_multi_ssh({{{'x', 0, 0, 0}, pigmentor::fixtures::ssh_24bit(pigmentor::fixtures::painted_picture(2, 2, 1))},
                                                                           {{'y', 0, 0, 0}, pigmentor::fixtures::ssh_24bit(pigmentor::fixtures::painted_picture(2, 2, 2))}})),
               stored_file("a.SDT", entry_content(game_archive(), "snd/inline.SDT"))};
  const Bytes shared = unbaler::fixtures::build_archive(two);
  MemoryFiles files;
  // Extracting succeeds although both entries land in one folder; extract_deep expects status 0.
  // The clash is refused only when packing.
  plant(files, shared, extract_deep(shared));
  const Packed packed = pack(files, {"--deep"});
  EXPECT_EQ(packed.status, 1);
  EXPECT_EQ(packed.err,
            "grimkit: x/G/a: it stands for both the entry a.ssh and the entry a.SDT of G.LNK; pack cannot tell which\n");
  EXPECT_TRUE(files.written.empty());
}

}  // namespace

namespace {

// --deep belongs to pack with an original only: without one there is no
// telling which files were textures and banks.
TEST(DeepPack, DeepNeedsAnOriginalOnTheCommandLine) {
  grimkit::Options options;
  std::string error;
  // The refusal comes from the parser, before pack could open a file. Its message is the bare
  // text, without the program's name in front.
  EXPECT_FALSE(grimkit::parse_command_line({{"pack", "x/G", "-o", "N.LNK", "--deep"}}, options, error));
  EXPECT_EQ(error, "pack --deep needs --like ORIGINAL, the archive extracted");
  // Also covers the joined spellings --like=G.LNK and -j4, where the other tests give each value
  // as an argument of its own.
  EXPECT_TRUE(grimkit::parse_command_line({{"pack", "x/G", "-o", "N.LNK", "--deep", "--like=G.LNK", "-j4"}}, options,
                                          error))
      << error;
  EXPECT_TRUE(options.deep);
  EXPECT_EQ(options.jobs, 4u);
}

}  // namespace
