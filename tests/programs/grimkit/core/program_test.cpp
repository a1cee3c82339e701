// grimkit as a user runs it: a table of command lines with their status,
// standard output and standard error; --json read by Python's json; and
// list agreeing with what Unbaler and Soundsift write for the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "platform/console.h"
#include "grimkit/entries.h"
#include "grimkit/options.h"
#include "sdt_fixtures.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace sf = soundsift::fixtures;
using grim::test::Bytes;
using grim::test::read_file;
using grim::test::run_program;
using grim::test::TempDir;
using grim::test::write_file;

// Runs the built grimkit on fixture files in a temporary folder and compares status, standard
// output and standard error with exact text. The builders make small textures, archives and banks,
// some of them damaged, and Workspace writes them out anew for each test that uses it. The JSON
// tests hand the output to a Python script and compare what it read with lines derived from the
// same fixtures or with fixed text. The last test runs Unbaler and Soundsift and compares their
// folders with grimkit's own listing functions. Sizes and names are repeated in the expected text,
// so a changed fixture needs its listings changed too.
const std::string kHint = "Try 'grimkit --help' for more information.\n";

// The tests pass bare file names, so cwd must be the Workspace's folder; messages then show those
// names with no temporary path in them.
grim::test::RunResult grimkit_run(const std::vector<std::string>& args, const fs::path& cwd,
                                  const grim::test::RunOptions& options = {}) {
  return run_program(GRIM_PROGRAM_PATH, args, cwd, options);
}

// Writes the low byte first: 5000 is 0x1388, so width 4 gives 88 13 00 00. The bytes from at to at
// + width must already exist, as the buffer is not grown.
void put_le(Bytes& bytes, std::size_t at, std::uint32_t value, int width) {
  for (int k = 0; k < width; ++k) bytes[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

// A texture of two images: "wall", 32-bit 2x1, and "door", 8-bit 2x2 with a
// palette of 4 colours.
Bytes two_image_texture() {
  // 108 bytes in all: 16 of file header and two 8-byte directory entries make 32; the first image
  // takes a 16-byte header and 8 of pixels up to 56; the second takes 16 and 4 up to 76; its
  // palette takes 16 and 16 up to 108. Fields not set below stay zero.
  Bytes t(108, 0);
  t[0] = 'S', t[1] = 'H', t[2] = 'P', t[3] = 'S';
  // The file states its own size, which must match the buffer, and then the number of images.
  put_le(t, 4, 108, 4);
  put_le(t, 8, 2, 4);
  const char* tags[] = {"wall", "door"};
  const std::uint32_t offsets[] = {32, 56};
  for (int k = 0; k < 2; ++k) {
    // Directory entry k starts at 16 + 8 * k with its four tag bytes; the image's offset, counted
    // from the start of the file, follows them.
    for (int c = 0; c < 4; ++c) t[16 + 8 * k + c] = static_cast<std::uint8_t>(tags[k][c]);
    put_le(t, 20 + 8 * k, offsets[k], 4);
  }
  put_le(t, 32, 5, 4);  // 32-bit, no block size
  // Width and height are two bytes each, at 4 and 6 past the start of the image's header.
  put_le(t, 36, 2, 2);
  put_le(t, 38, 1, 2);
  // Two pixels of four bytes each, right after the 16-byte header: 32 + 16 = 48.
  for (int k = 0; k < 8; ++k) t[48 + k] = static_cast<std::uint8_t>(0x10 * k + 1);
  put_le(t, 56, 2, 4);  // 8-bit, no block size
  put_le(t, 60, 2, 2);
  put_le(t, 62, 2, 2);
  // Each of the four pixels is an index into the palette, and together they use each of its
  // colours once.
  for (int k = 0; k < 4; ++k) t[72 + k] = static_cast<std::uint8_t>(k);
  // The shift puts the size in the upper three bytes and leaves the low byte, where the images
  // above have their type, at zero. 76 + 32 is 108, the end of the file.
  put_le(t, 76, 32 << 8, 4);  // palette block of 16 + 16 bytes
  put_le(t, 84, 4, 2);        // 4 colours
  for (int k = 0; k < 16; ++k) t[92 + k] = static_cast<std::uint8_t>(0xF0 - k);
  return t;
}

// The same texture with the second image's header past the end of the file
// and a tag that is not all printable.
Bytes texture_with_a_damaged_image() {
  Bytes t = two_image_texture();
  // The third letter of the second tag: 16 + 8 is its entry, 2 more the first "o" after "do" would
  // begin, so "door" becomes "do\x01r" in the listing.
  t[16 + 8 + 2] = 0x01;
  // The directory entry itself stays readable, so list can still show the image's index and tag
  // and mark it damaged, while the first image is listed as usual.
  put_le(t, 20 + 8, 5000, 4);
  return t;
}

// An archive of three stored files whose second one's data lies past the end.
Bytes archive_with_a_damaged_entry() {
  unbaler::fixtures::ArchiveWriter writer;
  const char* names[] = {"a.txt", "b.bin", "c.txt"};
  const char* contents[] = {"one", "", "three"};
  // The file entries hold offsets, so names and data are appended first and their places kept
  // until the table is filled in.
  std::uint32_t name_at[3];
  std::uint32_t data_at[3];
  for (int k = 0; k < 3; ++k) {
    name_at[k] = writer.append_name(names[k]);
    data_at[k] = writer.append(unbaler::fixtures::bytes_of(contents[k]));
  }
  // Three entries of 16 bytes each.
  const std::uint32_t table = writer.reserve(48);
  writer.put_file_entry(table, name_at[0], data_at[0], 3, 3);
  // Offset 100000 is far past the end of this small archive. The entries on either side are sound,
  // which shows that one bad entry does not stop the listing.
  writer.put_file_entry(table + 16, name_at[1], 100000, 9, 9);
  writer.put_file_entry(table + 32, name_at[2], data_at[2], 5, 5);
  writer.set_root(writer.add_folder(table, 0, 3, 0));
  return writer.bytes();
}

// VAG frames whose flags mark a loop from frame 1 to frame 3: samples 28 to 112.
Bytes looping_vag() {
  // Five frames of 16 bytes, each decoding to 28 samples. The second byte of a frame holds its
  // flags, hence the + 1 below. The loop starts where frame 1 does, at 28, and ends after frame 3,
  // at 4 * 28 = 112.
  Bytes data = sf::vag_square_wave(5);
  data[1 * 16 + 1] = 0x04;  // loop start
  data[3 * 16 + 1] = 0x03;  // loop end, repeat
  // The last frame carries no flag, so frame 3 is where the loop ends although the sound has one
  // more frame.
  data[4 * 16 + 1] = 0x00;
  return data;
}

// One bank covers three things: a loop, a name that is not UTF-8, and a format code nobody knows.
// It is used both to write LOOP.SDT and to work out the JSON lines expected for it.
sf::BankPlan loop_bank() {
  sf::BankPlan plan;
  plan.layout = sf::Layout::HeaderTable;
  // The literal is split after \xE9 because C is a hex digit and would be read as part of the
  // escape. The listing shows this name without its ".VAG".
  plan.entries = {{.name = "\xE9" "CHO.VAG", .formatCode = sf::kVag, .sampleRate = 16000, .data = looping_vag()},
                  {.name = "ODD", .formatCode = 0x1234, .data = sf::patterned(4, 1)}};
  return plan;
}

// The files every case below runs on, in the folder it runs in.
class Workspace {
 public:
  // "-odd.LNK" holds the same archive under a name that looks like an option, so it can be given
  // only after "--". The sample banks must include VOICE.SDT and MUSIC.SDT, which the tests name
  // directly.
  Workspace() {
    const Bytes archive = unbaler::fixtures::build_archive(unbaler::fixtures::sample_tree());
    write_file(dir / "DATA.LNK", archive);
    write_file(dir / "-odd.LNK", archive);
    write_file(dir / "damaged.LNK", archive_with_a_damaged_entry());
    for (const auto& bank : sf::sample_banks()) write_file(dir / bank.file_name, sf::build_bank(bank.plan).bytes);
    write_file(dir / "LOOP.SDT", sf::build_bank(loop_bank()).bytes);
    write_file(dir / "wall.ssh", two_image_texture());
    write_file(dir / "cut.ssh", texture_with_a_damaged_image());
    write_file(dir / "junk.bin", std::string("nothing we know"));
    fs::create_directory(dir / "folder");
  }
  TempDir dir;
};

// The first number is the unpacked size and the second the stored one. Folders count as entries:
// five files and three folders make 8. Within a folder its files come before its subfolders, and
// each folder's line comes before what it holds.
const std::string kArchiveListing =
    "DATA.LNK: archive, 8 entries\n"
    " 28   28  stored   readme.txt\n"
    "145  115  refpack  poem.txt\n"
    "  -    -  folder   maps/\n"
    " 20   20  stored   maps/level1.map\n"
    "  -    -  folder   maps/deeper/\n"
    "600   27  refpack  maps/deeper/pattern.bin\n"
    "  0    0  stored   maps/deeper/empty.dat\n"
    "  -    -  folder   empty/\n";

// The time follows from the data size. BOOM has 1024 / 16 = 64 frames of 28 samples, 1792 in all,
// and 1792 / 22050 is 0.081 seconds. THEME has 768 / 192 = 4 frames of 1152 samples, and 4608 /
// 48000 is 0.096.
const std::string kVoiceListing =
    "VOICE.SDT: bank, 3 entries\n"
    "1024  vag  22050  0.081  BOOM\n"
    " 512  vag  44100  0.020  HELLO\n"
    " 768  mp2  48000  0.096  THEME\n";

const std::string kMusicListing =
    "MUSIC.SDT: bank, 3 entries\n"
    "576  mp2  48000  0.072  FANFARE\n"
    "256  vag  11025  0.041  DRIP\n"
    "384  mp2  48000  0.048  SIXTEENCHARSNAME\n";

// The last column is the number of palette colours, 0 for an image that has no palette.
const std::string kTextureListing =
    "wall.ssh: texture, 2 entries\n"
    "0  wall  32-bit  2x1  0\n"
    "1  door  8-bit   2x2  4\n";

// Status 2 is a wrong command line and comes with the hint; status 1 means that a file or an entry
// could not be read, while the rest is still listed. Blank lines separate listings, not files:
// junk.bin, which has no listing, adds none between its neighbours. The "-odd" row swaps the four
// letters of "DATA" in the archive's listing, as the contents are the same.
TEST(Program, CommandLines) {
  // One Workspace serves all rows, because they list, print text or are refused before anything is
  // written.
  Workspace work;
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{}, 2, "", "grimkit: no command given (list, extract, pack, diff or serve)\n" + kHint},
      {{"list"}, 2, "", "grimkit: no FILE given\n" + kHint},
      {{"list", "--bogus", "DATA.LNK"}, 2, "", "grimkit: unknown option '--bogus'\n" + kHint},
      {{"extract", "DATA.LNK", "-C"}, 2, "", "grimkit: option '-C' needs a value\n" + kHint},
      {{"ls", "-C", "out", "DATA.LNK"}, 2, "", "grimkit: option '-C' is not an option of list\n" + kHint},
      {{"x", "-i", "[ab", "DATA.LNK"}, 2, "",
       "grimkit: option '-i' takes a pattern, and '[ab' opens a set with '[' that no ']' closes\n" + kHint},
      {{"pack", "folder", "-o", "x", "--like", "VOICE.SDT", "--store"}, 2, "",
       "grimkit: VOICE.SDT: --store and --level are for archives, and this is not one\n" + kHint},
      {{"pack", "folder", "-o", "x", "--like", "DATA.LNK", "--nearest"}, 2, "",
       "grimkit: DATA.LNK: --nearest is for textures, and this is not one\n" + kHint},
      {{"--help"}, 0, grimkit::usage_text(), ""},
      {{"ls", "DATA.LNK", "-h"}, 0, grimkit::usage_text(), ""},
      {{"--version"}, 0, "grimkit " GRIMKIT_VERSION "\n", ""},
      {{"list", "DATA.LNK"}, 0, kArchiveListing, ""},
      {{"ls", "-j", "3", "--", "-odd.LNK"}, 0, "-odd" + kArchiveListing.substr(4), ""},
      {{"list", "VOICE.SDT", "MUSIC.SDT"}, 0, kVoiceListing + "\n" + kMusicListing, ""},
      {{"list", "wall.ssh"}, 0, kTextureListing, ""},
      {{"list", "junk.bin"}, 1, "", "grimkit: junk.bin: not a texture, archive or sound bank\n"},
      {{"list", "missing.LNK", "folder"}, 1, "",
       "grimkit: missing.LNK: No such file or directory\ngrimkit: folder: Is a directory\n"},
      {{"list", "damaged.LNK", "junk.bin", "wall.ssh"}, 1,
       "damaged.LNK: archive, 3 entries\n"
       "3  3  stored   a.txt\n"
       "-  -  damaged  b.bin\n"
       "5  5  stored   c.txt\n"
       "\n" + kTextureListing,
       "grimkit: damaged.LNK: b.bin: its data reaches past the end of the file\n"
       "grimkit: junk.bin: not a texture, archive or sound bank\n"},
      {{"list", "cut.ssh"}, 1,
       "cut.ssh: texture, 2 entries\n"
       "0  wall     32-bit   2x1  0\n"
       "1  do\\x01r  damaged    -  -\n",
       "grimkit: cut.ssh: image 1 is truncated: the image header needs 16 bytes from offset 5000, the file holds 108\n"},
      {{"list", "LOOP.SDT"}, 1,
       "LOOP.SDT: bank, 2 entries\n"
       "80  vag      16000  0.009  \xE9" "CHO\n"
       " -  damaged      -      -  ODD\n",
       "grimkit: LOOP.SDT: ODD: unknown sound format (field value: 0x1234)\n"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const auto r = grimkit_run(c.args, work.dir.path());
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

#if !defined(_WIN32)

// As every message of grimkit's own, with its name in front.
TEST(Program, AFailedStandardOutputIsReported) {
  // The first row fails on a listing and the second on text that needs no input file. In the
  // third, the message about junk.bin must still appear, ahead of the one about the output.
  Workspace work;
  const struct {
    grim::test::Descriptor out;
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {grim::test::Descriptor::full_device, {"list", "DATA.LNK"},
       "grimkit: Couldn't write to standard output: No space left on device\n"},
      {grim::test::Descriptor::closed, {"--version"}, "grimkit: Couldn't write to standard output: Bad file descriptor\n"},
      {grim::test::Descriptor::full_device, {"list", "junk.bin", "DATA.LNK"},
       "grimkit: junk.bin: not a texture, archive or sound bank\n"
       "grimkit: Couldn't write to standard output: No space left on device\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args.back());
    grim::test::RunOptions options;
    // The child's standard output is replaced for the run, so status and standard error are what
    // is left to check.
    options.out = row.out;
    const auto r = grimkit_run(row.args, work.dir.path(), options);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, row.err);
  }
}

// Python's json reads the document (strict UTF-8, strict JSON); the script
// prints one line per file and per entry, keys sorted, for the comparison.
const char* kJsonReader = R"(import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    doc = json.load(f)
assert list(doc) == ["files"], list(doc)
for f in doc["files"]:
    print("file", " ".join(f"{k}={json.dumps(f[k], ensure_ascii=False)}" for k in sorted(f) if k not in ("entries", "images")))
    for e in f.get("entries", f.get("images", [])):
        print("  " + " ".join(f"{k}={json.dumps(e[k], ensure_ascii=False, sort_keys=True)}" for k in sorted(e)))
)";

// Adds the quotes and escapes nothing, so the text given must already look the way the reader
// prints it.
std::string json_text(const std::string& text) { return "\"" + text + "\""; }

// The lines the reader must print, from the fixtures themselves.
std::string expected_json_lines() {
  // The files must come in the order of the command line in the test that uses these lines, and
  // the keys of each line in alphabetical order, because the reader sorts them.
  std::string lines;
  // The archive, walked as Unbaler walks it.
  lines += "file kind=\"archive\" path=\"DATA.LNK\" unreferenced_bytes=0\n";
  // A local struct with a static function, so that the walk can call itself by name for each
  // subfolder.
  struct Walk {
    static void folder(const unbaler::fixtures::FixtureFolder& folder, const std::string& path, std::string& lines) {
      for (const auto& file : folder.files) {
        // The fixture does not name the method: a stored size that differs from the unpacked one
        // means refpack. For poem.txt these are 115 and 145.
        const bool refpack = file.stored.size() != file.unpacked_size;
        lines += grim::format_text("  method=\"%s\" path=\"%s\" size=%u stored=%zu type=\"file\"\n",
                                   refpack ? "refpack" : "stored", (path + file.name).c_str(),
                                   file.unpacked_size, file.stored.size());
      }
      for (const auto& sub : folder.folders) {
        // The folder's own line comes before its contents and ends in a slash, and the same path
        // becomes the prefix for what lies inside: "maps/" and then "maps/deeper/".
        lines += "  path=\"" + path + sub.name + "/\" type=\"folder\"\n";
        Walk::folder(sub, path + sub.name + "/", lines);
      }
    }
  };
  // The root starts with an empty prefix and gets no line of its own.
  Walk::folder(unbaler::fixtures::sample_tree(), "", lines);

  // The banks: VAG samples 28 per 16-byte frame, MP2 1152 per frame of 192 bytes.
  const auto bank_lines = [&](const std::string& path, const char* layout, const sf::BankPlan& plan,
                              const std::vector<std::string>& names, const std::vector<std::string>& loops) {
    // The names and loops are given by the caller, one per entry in plan order, since a name as
    // listed can differ from the one in the plan.
    lines += "file kind=\"bank\" layout=\"" + std::string(layout) + "\" path=\"" + path + "\"\n";
    for (std::size_t k = 0; k < plan.entries.size(); ++k) {
      const sf::Entry& entry = plan.entries[k];
      // An entry with an unknown code has just an error and a name, and its loops element is never
      // read. The number in the message is the code that loop_bank uses.
      if (entry.formatCode != sf::kVag && entry.formatCode != sf::kMp2 && entry.formatCode != sf::kMp2Alt) {
        lines += "  error=\"unknown sound format (field value: 0x1234)\" name=" + json_text(names[k]) + "\n";
        continue;
      }
      const bool vag = entry.formatCode == sf::kVag;
      // For example, the 80 bytes of the looping sound make 80 / 16 * 28 = 140 samples, and the
      // 576 bytes of FANFARE make 576 / 192 * 1152 = 3456.
      const std::size_t samples = vag ? entry.data.size() / 16 * 28 : entry.data.size() / 192 * 1152;
      lines += grim::format_text("  bytes=%zu format=\"%s\" loop=%s name=%s rate=%u samples=%zu\n", entry.data.size(),
                                 vag ? "vag" : "mp2", loops[k].c_str(), json_text(names[k]).c_str(),
                                 static_cast<unsigned>(entry.sampleRate), samples);
    }
  };
  const auto banks = sf::sample_banks();
  // The first sample bank must be VOICE.SDT and the second MUSIC.SDT. A sound without a loop has
  // null there, not a missing key.
  bank_lines("VOICE.SDT", "inline", banks[0].plan, {"BOOM", "HELLO", "THEME"}, {"null", "null", "null"});
  bank_lines("MUSIC.SDT", "table", banks[1].plan, {"FANFARE", "DRIP", "SIXTEENCHARSNAME"}, {"null", "null", "null"});
  // The name's byte E9 is not UTF-8: it is written as \u00e9, which reads as "é".
  bank_lines("LOOP.SDT", "table", loop_bank(), {"\xC3\xA9" "CHO", "ODD"}, {"{\"end\": 112, \"start\": 28}", ""});

  lines += "file kind=\"texture\" path=\"wall.ssh\"\n"
           "  height=1 index=0 palette_colours=0 pixel_type=32 tag=\"wall\" width=2\n"
           "  height=2 index=1 palette_colours=4 pixel_type=8 tag=\"door\" width=2\n";
  // A file that cannot be read at all has an error and a path, with no kind and no entries.
  lines += "file error=\"not a texture, archive or sound bank\" path=\"junk.bin\"\n";
  // The damaged entry keeps its path and type, but its method and sizes give way to the error.
  lines += "file kind=\"archive\" path=\"damaged.LNK\" unreferenced_bytes=0\n"
           "  method=\"stored\" path=\"a.txt\" size=3 stored=3 type=\"file\"\n"
           "  error=\"its data reaches past the end of the file\" path=\"b.bin\" type=\"file\"\n"
           "  method=\"stored\" path=\"c.txt\" size=5 stored=5 type=\"file\"\n";
  lines += "file error=\"No such file or directory\" path=\"missing.LNK\"\n";
  return lines;
}

// The reader parses the document independently of grimkit's own code, so a slip in quoting or
// encoding shows up as a failed read or a different line.
TEST(Program, JsonReadByPythonMatchesTheFixtures) {
  const char* python = "/usr/bin/python3";
  // A missing Python fails the test instead of skipping it, so the check cannot drop out
  // unnoticed.
  ASSERT_TRUE(fs::exists(python)) << "the JSON check needs python3 (Debian package python3)";
  Workspace work;
  const auto r = grimkit_run({"list", "--json", "DATA.LNK", "VOICE.SDT", "MUSIC.SDT", "LOOP.SDT", "wall.ssh",
                              "junk.bin", "damaged.LNK", "missing.LNK"},
                             work.dir.path());
  EXPECT_EQ(r.exit_code, 1);  // the unknown file, the damaged entries, the missing file
  write_file(work.dir / "list.json", r.out);
  write_file(work.dir / "read.py", std::string(kJsonReader));
  const auto read = run_program(python, {"read.py", "list.json"}, work.dir.path());
  // Stops here if the script failed, since there would be no complete output to compare; the
  // document is shown with Python's error.
  ASSERT_EQ(read.exit_code, 0) << read.err << r.out;
  EXPECT_EQ(read.out, expected_json_lines());
}

// Names holding every kind of control byte: the document stays valid JSON
// (no raw control byte, no raw 0x7F) and Python reads each name back.
TEST(Program, JsonOfNamesWithControlBytesReadsBackExactly) {
  const char* python = "/usr/bin/python3";
  ASSERT_TRUE(fs::exists(python)) << "the JSON check needs python3 (Debian package python3)";
  Workspace work;
  sf::BankPlan plan;
  for (const char* name : {"A\x01\x1f", "B\x7f", "E\x1b[2J", "L\nF\t\r"})
    plan.entries.push_back({.name = name, .formatCode = sf::kMp2, .data = sf::silent_mp2_frames(1)});
  write_file(work.dir / "CTRL.SDT", sf::build_bank(plan).bytes);
  const auto r = grimkit_run({"list", "--json", "CTRL.SDT"}, work.dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const char c : r.out) {
    // A plain char may be signed, and then bytes from 0x80 up would be negative and fail the
    // comparison with 0x20.
    const auto byte = static_cast<unsigned char>(c);
    // Newlines are let through because the document itself has them between lines. One left raw
    // inside a name would pass here, but Python's strict reader refuses it.
    EXPECT_TRUE((byte >= 0x20 && byte != 0x7F) || byte == '\n') << "a raw byte " << static_cast<int>(byte);
  }
  write_file(work.dir / "list.json", r.out);
  write_file(work.dir / "names.py", std::string("import json, sys\n"
                                                "doc = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                                                "for e in doc['files'][0]['entries']: print(json.dumps(e['name']))\n"));
  const auto read = run_program(python, {"names.py", "list.json"}, work.dir.path());
  ASSERT_EQ(read.exit_code, 0) << read.err << r.out;
  // The script prints with json.dumps, which escapes control characters, so the name with a
  // newline in it still takes one line.
  EXPECT_EQ(read.out, "\"A\\u0001\\u001f\"\n\"B\\u007f\"\n\"E\\u001b[2J\"\n\"L\\nF\\t\\r\"\n");
}

#endif

// What list says an archive and a bank hold is what Unbaler and Soundsift
// write for them: the same names, the same bytes.
TEST(Program, ListAgreesWithUnbalerAndSoundsift) {
  // Unbaler and Soundsift run as programs, while grimkit's side is called directly, which gives
  // the entries' bytes and not just the printed listing.
  Workspace work;
  const auto unbaler = run_program(UNBALER_PATH, {"DATA.LNK"}, work.dir.path());
  ASSERT_EQ(unbaler.exit_code, 0) << unbaler.err;
  std::vector<grimkit::ArchiveEntry> entries;
  std::string error;
  const Bytes archive = read_file(work.dir / "DATA.LNK");
  ASSERT_TRUE(grimkit::list_archive(archive, entries, error)) << error;
  std::vector<std::string> listed;
  for (const auto& entry : entries) {
    // Added before folders are skipped, so that the comparison of the trees covers folders too,
    // even the empty one.
    listed.push_back(entry.path);
    if (entry.folder) continue;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(grimkit::unpack_archive_entry(entry, bytes, error)) << error;
    EXPECT_EQ(bytes, read_file(work.dir / "VEZODUZA_extracted" / entry.path)) << entry.path;
  }
  std::sort(listed.begin(), listed.end());
  // Equality works both ways: a file that was written but not listed fails as surely as one listed
  // but not written.
  EXPECT_EQ(listed, grim::test::list_tree(work.dir / "VEZODUZA_extracted"));

  for (const auto& bank : sf::sample_banks()) {
    const auto soundsift = run_program(SOUNDSIFT_PATH, {bank.file_name}, work.dir.path());
    ASSERT_EQ(soundsift.exit_code, 0) << soundsift.err;
    const Bytes bytes = read_file(work.dir / bank.file_name);
    sdt::BankLayout layout{};
    std::vector<grimkit::BankEntry> sounds;
    ASSERT_TRUE(grimkit::list_bank(bytes, layout, sounds, error)) << error;
    // Dropping the four characters of ".SDT" turns VOICE.SDT into VOICE_extracted.
    const fs::path folder = work.dir / (bank.file_name.substr(0, bank.file_name.size() - 4) + "_extracted");
    std::vector<std::string> names;
    for (const auto& sound : sounds) {
      names.push_back(sound.file_name);
      const Bytes written = read_file(folder / sound.file_name);
      // A VAG file is written with a 48-byte header in front of the data from the bank; MP2 data
      // is written as it is.
      const std::size_t header = sound.vag ? 48 : 0;
      // Must hold before the next check, which steps past the header and would otherwise go beyond
      // the end of a short file.
      ASSERT_GE(written.size(), header);
      EXPECT_EQ(Bytes(written.begin() + static_cast<std::ptrdiff_t>(header), written.end()),
                Bytes(sound.data.begin(), sound.data.end()))
          << sound.file_name;
    }
    // The bank keeps its own order, so the names are sorted before they are compared with the
    // folder.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, grim::test::list_tree(folder));
  }
}

}  // namespace
