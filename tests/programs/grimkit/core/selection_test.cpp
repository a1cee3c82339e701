// extract's selection in process, into the in-memory tree: names matched at
// any depth, whole paths, a folder as list prints it, an include that takes
// no entry of any FILE told after the run, and sounds selected by the
// escaped names their files get.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "platform/console.h"
#include "grimkit/extract.h"
#include "memory_tree.h"
#include "sdt_fixtures.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace sdt_fx = soundsift::fixtures;

struct Outcome {
  int status = 0;
  std::set<std::string> files;
  std::set<std::string> folders;
  std::string err;
};

// FILEs written to a temporary folder, then extracted with the patterns.
class Selected {
 public:
  std::string input(const std::string& name, const Bytes& bytes) {
    grim::test::write_file(dir_ / name, bytes);
    return dir_path(name);
  }
  std::string dir_path(const std::string& name) { return (dir_ / name).string(); }

  Outcome run(const std::vector<std::string>& files, const std::vector<std::string>& includes,
              const std::vector<std::string>& excludes, unsigned jobs = 1) {
    grimkit::Options options;
    options.command = grimkit::Command::extract;
    options.files = files;
    options.includes = includes;
    options.excludes = excludes;
    options.jobs = jobs;
    grim::testing::MemoryTree tree;
    grim::CapturedConsole console;
    Outcome outcome;
    outcome.status = grimkit::extract_into(tree, options, console);
    for (const auto& [path, bytes] : tree.files) outcome.files.insert(path);
    outcome.folders = tree.folders;
    outcome.err = console.err_text;
    EXPECT_EQ(console.out_text, "");
    return outcome;
  }

 private:
  grim::test::TempDir dir_;
};

// The sample archive: readme.txt, poem.txt, maps/level1.map,
// maps/deeper/pattern.bin, maps/deeper/empty.dat, empty/; with a folder snd/
// holding V.SDT and a folder of the same name deeper down.
Bytes sample_archive() {
  unbaler::fixtures::FixtureFolder root = unbaler::fixtures::sample_tree();
  using unbaler::fixtures::bytes_of;
  using unbaler::fixtures::stored_file;
  root.folders.push_back({"snd", {stored_file("V.SDT", bytes_of("v"))}, {}});
  root.folders[0].folders[0].folders.push_back({"snd", {stored_file("W.SDT", bytes_of("w"))}, {}});
  return unbaler::fixtures::build_archive(root);
}

TEST(ExtractSelection, PatternsTakeNamesAtAnyDepthAndPathsFromTheRoot) {
  Selected x;
  const std::string archive = x.input("S.LNK", sample_archive());
  const std::set<std::string> all_files = {"S/readme.txt",          "S/poem.txt",
                                           "S/maps/level1.map",     "S/maps/deeper/pattern.bin",
                                           "S/maps/deeper/empty.dat", "S/maps/deeper/snd/W.SDT",
                                           "S/snd/V.SDT"};
  const struct {
    std::vector<std::string> includes;
    std::vector<std::string> excludes;
    std::set<std::string> files;
    std::set<std::string> folders;
  } rows[] = {
      // a name without "/" at any depth: -x '*.dat' removes maps/deeper/empty.dat
      {{"maps/**"}, {"*.dat"}, {"S/maps/level1.map", "S/maps/deeper/pattern.bin", "S/maps/deeper/snd/W.SDT"},
       {"", "S", "S/maps", "S/maps/deeper", "S/maps/deeper/snd"}},
      {{"*.dat"}, {}, {"S/maps/deeper/empty.dat"}, {"", "S", "S/maps", "S/maps/deeper"}},
      {{"deeper"}, {"*.bin"}, {"S/maps/deeper/empty.dat", "S/maps/deeper/snd/W.SDT"},
       {"", "S", "S/maps", "S/maps/deeper", "S/maps/deeper/snd"}},
      // a folder as list prints it takes what it holds, at any depth
      {{"snd/"}, {}, {"S/snd/V.SDT", "S/maps/deeper/snd/W.SDT"},
       {"", "S", "S/snd", "S/maps", "S/maps/deeper", "S/maps/deeper/snd"}},
      {{"maps/deeper/"}, {"snd"}, {"S/maps/deeper/pattern.bin", "S/maps/deeper/empty.dat"},
       {"", "S", "S/maps", "S/maps/deeper"}},
      {{"empty/"}, {}, {}, {"", "S", "S/empty"}},
      // a "/" inside, or a leading one: the path from the root
      {{"/snd"}, {}, {"S/snd/V.SDT"}, {"", "S", "S/snd"}},
      {{"deeper/*"}, {}, {}, {""}},
      {{"*.txt"}, {"/readme.txt"}, {"S/poem.txt"}, {"", "S"}},
  };
  for (const auto& row : rows) {
    const std::string label = ::testing::PrintToString(row.includes) + " " + ::testing::PrintToString(row.excludes);
    const Outcome outcome = x.run({archive}, row.includes, row.excludes);
    EXPECT_EQ(outcome.files, row.files) << label;
    EXPECT_EQ(outcome.folders, row.folders) << label;
  }
  EXPECT_EQ(x.run({archive}, {}, {}).files, all_files);
}

sdt_fx::BankPlan bank_plan() {
  sdt_fx::BankPlan plan;
  plan.entries.push_back({.name = "HELLO.VAG", .formatCode = sdt_fx::kVag, .data = sdt_fx::vag_square_wave(2)});
  plan.entries.push_back({.name = "MUSIC", .formatCode = sdt_fx::kMp2, .data = sdt_fx::silent_mp2_frames(1)});
  return plan;
}

// Each include that took no entry of any FILE is named after the run, in
// the order given; the other entries are still written, and the status is 1.
// An include that only took entries an exclude then removed did match.
TEST(ExtractSelection, AnIncludeThatTookNothingIsTold) {
  Selected x;
  const std::string archive = x.input("S.LNK", sample_archive());
  const std::string bank = x.input("V.SDT", sdt_fx::build_bank(bank_plan()).bytes);
  const struct {
    std::vector<std::string> includes;
    std::vector<std::string> excludes;
    int status;
    std::set<std::string> files;
    std::string err;
  } rows[] = {
      {{"nothing*"}, {}, 1, {}, "grimkit: nothing*: no entry matched\n"},
      {{"HELLO", "*.map", "nothing*", "gone/", "x\x1b"}, {}, 1, {"S/maps/level1.map", "V/HELLO.wav"},
       "grimkit: nothing*: no entry matched\ngrimkit: gone/: no entry matched\ngrimkit: x\\x1B: no entry matched\n"},
      // matched in one FILE only: nothing to tell
      {{"HELLO", "readme.txt"}, {}, 0, {"S/readme.txt", "V/HELLO.wav"}, ""},
      {{"*.map"}, {"level1.map"}, 0, {}, ""},
      // excludes are not told
      {{}, {"nothing*", "*"}, 0, {}, ""},
  };
  for (const auto& row : rows) {
    const std::string label = ::testing::PrintToString(row.includes) + " " + ::testing::PrintToString(row.excludes);
    for (unsigned jobs : {1u, 4u}) {
      const Outcome outcome = x.run({archive, bank}, row.includes, row.excludes, jobs);
      EXPECT_EQ(outcome.status, row.status) << label;
      EXPECT_EQ(outcome.files, row.files) << label;
      EXPECT_EQ(outcome.err, row.err) << label;
    }
  }
}

// The FILE's own message comes first, the patterns' after the run.
TEST(ExtractSelection, PatternMessagesComeAfterEveryOther) {
  Selected x;
  const std::string bank = x.input("V.SDT", sdt_fx::build_bank(bank_plan()).bytes);
  const Outcome outcome = x.run({x.dir_path("missing.LNK"), bank}, {"nothing"}, {});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "grimkit: " + x.dir_path("missing.LNK") +
                             ": No such file or directory\ngrimkit: nothing: no entry matched\n");
}

// A sound's name with an escape or a line end gives a file name with those
// bytes as "\xNN", as the messages show it, and it is selected by that name.
TEST(ExtractSelection, SoundNamesWithControlBytesAreEscapedInFileNames) {
  sdt_fx::BankPlan plan;
  plan.entries.push_back({.name = "E\x1b[2J", .formatCode = sdt_fx::kVag, .data = sdt_fx::vag_square_wave(1)});
  plan.entries.push_back({.name = "L\nF.X", .formatCode = sdt_fx::kMp2, .data = sdt_fx::silent_mp2_frames(1)});
  plan.entries.push_back({.name = "U\x1f\x7f", .formatCode = sdt_fx::kVag, .data = sdt_fx::vag_square_wave(1)});
  Selected x;
  const std::string bank = x.input("C.SDT", sdt_fx::build_bank(plan).bytes);
#if defined(_WIN32)
  // "\" parts folders here: such a name is no plain path, and is refused.
  const Outcome refused = x.run({bank}, {}, {});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.files, std::set<std::string>{});
  const std::string why = ": not a plain path below the output folder\n";
  EXPECT_EQ(refused.err, "grimkit: C/E\\x1B[2J.wav" + why + "grimkit: C/L\\x0AF.mp2" + why +
                             "grimkit: C/U\\x1F\\x7F.wav" + why);
#else
  const struct {
    std::vector<std::string> includes;
    std::set<std::string> files;
  } rows[] = {
      {{}, {"C/E\\x1B[2J.wav", "C/L\\x0AF.mp2", "C/U\\x1F\\x7F.wav"}},
      {{"E\\\\x1B*"}, {"C/E\\x1B[2J.wav"}},
      {{"*\\\\x0A*"}, {"C/L\\x0AF.mp2"}},
  };
  for (const auto& row : rows) {
    const Outcome outcome = x.run({bank}, row.includes, {});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.files, row.files) << ::testing::PrintToString(row.includes);
  }
#endif
}

}  // namespace
