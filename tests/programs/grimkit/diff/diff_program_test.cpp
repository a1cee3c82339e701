// grimkit diff as a user runs it: a table of command lines with their
// status, standard output and standard error, and the JSON document read by
// Python's json.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "diff_fixtures.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace grimkit::diff_fixtures;
using grim::test::run_program;
using grim::test::TempDir;
using grim::test::write_file;

// Ends the message when the command line itself is wrong. Trouble with the files gives status 2 as
// well, but without this line.
const std::string kHint = "Try 'grimkit --help' for more information.\n";

// GAME.LNK and MOD.LNK, its mod: readme.txt edited, maps/old.map removed,
// one pixel of tex/wall.ssh changed, a file added; SAME.LNK holds GAME's
// entries with the compression the other way round.
class Workspace {
 public:
  Workspace() {
    write_file(dir / "GAME.LNK", uf::build_archive(archive_tree()));
    uf::FixtureFolder mod = archive_tree();
    // Position 0 is readme.txt. The text grows from 5 to 13 bytes, the sizes the expected output
    // names.
    mod.files[0] = uf::stored_file("readme.txt", uf::bytes_of("hello, modder"));
    // Position 1 is old.map, the middle one of three, so the entries on both sides of the gap
    // still have to be matched up.
    folder(mod, "maps")->files.erase(folder(mod, "maps")->files.begin() + 1);
    TexturePlan plan = texture_plan();
    // Changes one pixel of the 4x4 wall, hence "1 of 16 pixels". The image is 32-bit, so the
    // texture keeps its size and diff has to find the change in the content.
    plan.wall.set(1, 1, {0, 0, 0, 0});
    *file(*folder(mod, "tex"), "wall.ssh") = uf::stored_file("wall.ssh", make_texture(plan));
    // Comes after zz.map, at the end of the folder. It is compressed, yet diff reports its 200
    // unpacked bytes.
    folder(mod, "maps")->files.push_back(uf::compressed_file("new.map", poem()));
    write_file(dir / "MOD.LNK", uf::build_archive(mod));
    uf::FixtureFolder same = archive_tree();
    // The stored bytes of both files differ from those in GAME.LNK while their unpacked contents
    // are equal. Diff must therefore compare contents to find no difference.
    same.files = {uf::compressed_file("readme.txt", uf::bytes_of("hello")), uf::stored_file("poem.txt", poem())};
    write_file(dir / "SAME.LNK", uf::build_archive(same));
    write_file(dir / "VOICE.SDT", make_bank(bank_plan()));
    write_file(dir / "wall.ssh", make_texture(texture_plan()));
    write_file(dir / "junk.bin", std::string("nothing we know"));
    fs::create_directory(dir / "folder");
    // Computed instead of written out as a number, so the expected output follows the fixture if
    // the texture changes.
    texture_size = std::to_string(make_texture(texture_plan()).size());
  }
  TempDir dir;
  std::string texture_size;
};

TEST(DiffProgram, CommandLines) {
  Workspace work;
  // Differences come in the order of the archives: the added map is listed at the end of its own
  // folder, before tex/, and not after everything else.
  const std::string mod_text = "changed readme.txt: 5 -> 13 bytes\n"
                               "removed maps/old.map: 5 bytes\n"
                               "added   maps/new.map: 200 bytes\n"
                               "changed tex/wall.ssh: " + work.texture_size + " -> " + work.texture_size + " bytes\n"
                               "  changed image 0 wall: 1 of 16 pixels differ\n";
  // The status is 0 for no difference, 1 for differences and 2 for trouble. With the two archives
  // swapped, added and removed change places but old.map is still listed before new.map. When both
  // files are unusable, one run names both.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"diff", "GAME.LNK", "GAME.LNK"}, 0, "", ""},
      {{"diff", "GAME.LNK", "SAME.LNK"}, 0, "", ""},
      {{"diff", "GAME.LNK", "MOD.LNK"}, 1, mod_text, ""},
      {{"diff", "--", "GAME.LNK", "MOD.LNK"}, 1, mod_text, ""},
      {{"diff", "MOD.LNK", "GAME.LNK"}, 1,
       "changed readme.txt: 13 -> 5 bytes\n"
       "added   maps/old.map: 5 bytes\n"
       "removed maps/new.map: 200 bytes\n"
       "changed tex/wall.ssh: " + work.texture_size + " -> " + work.texture_size + " bytes\n"
       "  changed image 0 wall: 1 of 16 pixels differ\n", ""},
      {{"diff", "wall.ssh", "VOICE.SDT"}, 2, "",
       "grimkit: wall.ssh is a texture and VOICE.SDT a bank: diff compares two files of one kind\n"},
      {{"diff", "junk.bin", "GAME.LNK"}, 2, "", "grimkit: junk.bin: not a texture, archive or sound bank\n"},
      {{"diff", "missing.LNK", "folder"}, 2, "",
       "grimkit: missing.LNK: No such file or directory\ngrimkit: folder: Is a directory\n"},
      {{"diff", "GAME.LNK"}, 2, "", "grimkit: diff takes two files, A and B\n" + kHint},
      {{"diff", "GAME.LNK", "MOD.LNK", "SAME.LNK"}, 2, "", "grimkit: diff takes two files, A and B\n" + kHint},
      {{"diff", "-j", "2", "GAME.LNK", "MOD.LNK"}, 2, "", "grimkit: option '-j' is not an option of diff\n" + kHint},
      {{"diff", "--deep", "GAME.LNK", "MOD.LNK"}, 2, "",
       "grimkit: option '--deep' is not an option of diff\n" + kHint},
  };
  for (const auto& row : cases) {
    // The program runs inside the workspace, so the names in its messages are the short ones given
    // on the command line.
    const auto r = run_program(GRIM_PROGRAM_PATH, row.args, work.dir.path());
    std::string shown;
    for (const auto& arg : row.args) shown += arg + " ";
    EXPECT_EQ(r.exit_code, row.status) << shown;
    EXPECT_EQ(r.out, row.out) << shown;
    EXPECT_EQ(r.err, row.err) << shown;
  }
}

#if !defined(_WIN32)
// A standard output that fails is trouble (2), never "they differ" (1).
// (The full device is a POSIX one.)
TEST(DiffProgram, AFailedStandardOutputIsTrouble) {
  Workspace work;
  grim::test::RunOptions options;
  // Each write to this device fails for lack of space, which gives the system's text in the
  // expected message.
  options.out = grim::test::Descriptor::full_device;
  for (const char* json : {"", "--json"}) {
    // These two archives differ, so a run that missed the failed write would end with status 1.
    std::vector<std::string> args = {"diff", "GAME.LNK", "MOD.LNK"};
    // The empty string stands for a run without the option. It is not passed on, because diff
    // would count it as a third file.
    if (*json != 0) args.insert(args.begin() + 1, json);
    const auto r = run_program(GRIM_PROGRAM_PATH, args, work.dir.path(), options);
    EXPECT_EQ(r.exit_code, 2) << json;
    EXPECT_EQ(r.err, "grimkit: Couldn't write to standard output: No space left on device\n") << json;
  }
}
#endif

// The same entries: a document with no differences, and status 0.
TEST(DiffProgram, JsonOfTheSameEntries) {
  Workspace work;
  const auto same = run_program(GRIM_PROGRAM_PATH, {"diff", "--json", "GAME.LNK", "SAME.LNK"}, work.dir.path());
  EXPECT_EQ(same.exit_code, 0);
  EXPECT_EQ(same.err, "");
  // Compares the exact text. The compression methods differ between the two archives, but that
  // alone must not make an entry appear.
  EXPECT_EQ(same.out, "{\"a\": \"GAME.LNK\", \"b\": \"SAME.LNK\", \"kind\": \"archive\", \"entries\": []}\n");
}

// Python runs on the build machine, beside the program (not under Wine).
#if !defined(_WIN32)

// Python's json reads the document (strict UTF-8, strict JSON); the script
// prints a line per difference and per image or sound below it.
const char* kJsonReader = R"(import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    doc = json.load(f)
print(doc["a"], doc["b"], doc["kind"], sorted(doc))
for e in doc["entries"]:
    sizes = " ".join(f"{side}={e[side]['size']}/{e[side]['method']}" for side in ("a", "b") if side in e)
    print(e["change"], e["path"], e["type"], sizes)
    for i in e.get("images", []):
        print(" ", i["change"], i["index"], i["pixels_changed"], "of", i["pixels"], i["a"]["tag"], i["b"]["tag"])
)";

TEST(DiffProgram, JsonReadByPython) {
  const char* python = "/usr/bin/python3";
  // A missing Python fails the test instead of skipping it, so the check cannot drop out
  // unnoticed.
  ASSERT_TRUE(fs::exists(python)) << "the JSON check needs python3 (Debian package python3)";
  Workspace work;
  const auto r = run_program(GRIM_PROGRAM_PATH, {"diff", "--json", "GAME.LNK", "MOD.LNK"}, work.dir.path());
  // The status means the same as with text output: 1, because the archives differ.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");
  // The document and the script go into the workspace as files, and Python runs there, so it can
  // open both by their bare names.
  write_file(work.dir / "diff.json", r.out);
  write_file(work.dir / "read.py", std::string(kJsonReader));
  const auto read = run_program(python, {"read.py", "diff.json"}, work.dir.path());
  // Python ends with an error if the document is not valid JSON or lacks a key the script reads.
  // The document is then shown beside Python's own message.
  ASSERT_EQ(read.exit_code, 0) << read.err << r.out;
  const std::string stored_new = std::to_string(uf::compressed_file("new.map", poem()).stored.size());
  // The first line lists the sorted top-level keys, so an extra or missing key shows. A removed
  // entry has only side a and an added one only side b. The sizes are unpacked ones, with the
  // method after the slash: new.map is 200/refpack.
  EXPECT_EQ(read.out, "GAME.LNK MOD.LNK archive ['a', 'b', 'entries', 'kind']\n"
                      "changed readme.txt file a=5/stored b=13/stored\n"
                      "removed maps/old.map file a=5/stored\n"
                      "added maps/new.map file b=200/refpack\n"
                      "changed tex/wall.ssh file a=" + work.texture_size + "/stored b=" + work.texture_size +
                      "/stored\n"
                      "  changed 0 1 of 16 wall wall\n");
}

#endif

}  // namespace
