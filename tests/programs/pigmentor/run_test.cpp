// The whole run in process: the command line without the program name,
// messages through a captured console, the TGA files into output trees in
// memory that can be told to fail (the inputs are real files in a temporary
// folder).
#include <gtest/gtest.h>

#include "memory_tree.h"
#include "test_support.h"
#include "test_util.h"

namespace pigmentor {
namespace {

using grim::testing::MemoryTree;
using grim::testing::MemoryTreeOpener;
using test::Bytes;

using test::kBanner;
using test::kClosing;

constexpr const char* kFailureText = "the test's tree refused it";

struct Ran {
  int status = -1;
  grim::CapturedConsole console;
};

Ran run_with(MemoryTreeOpener& trees, const std::vector<std::string>& arguments) {
  Ran ran;
  ran.status = run(arguments, ran.console, trees);
  return ran;
}


std::string mode_option(OutputMode mode) {
  switch (mode) {
    case OutputMode::Shrink: return "-out_shrink";
    case OutputMode::AsIs: return "-out_asis";
    case OutputMode::TruecolorUpsideDown: return "-out_truecolor_upsidedown";
  }
  return "";
}

TEST(Run, WritesAndClosesEachFileInTheTreeOfItsFolder) {
  grim::test::TempDir dir;
  const Bytes letter = fixtures::make_ssh(fixtures::ssh_8bit(fixtures::f_picture(12, 10)));
  const Bytes painted = fixtures::make_ssh(fixtures::ssh_32bit(fixtures::painted_picture(16, 12, 2, true)));
  grim::test::write_file(dir / "a.ssh", letter);
  grim::test::write_file(dir / "b.ssh", painted);
  const std::string a = (dir / "a.ssh").string(), b = (dir / "b.ssh").string();
  MemoryTreeOpener trees;
  const Ran r = run_with(trees, {"-out_asis", a, b});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console.both_text, kBanner + "Converting " + a + "...done\nConverting " + b + "...done\n" + kClosing);
  EXPECT_EQ(r.console.err_text, "");
  const std::string folder = (dir.path() / ".").string();
  EXPECT_EQ(trees.roots, (std::vector<std::string>{folder, folder}));
  const MemoryTree& tree = trees.tree;
  EXPECT_EQ(tree.created(), (std::vector<std::string>{"a.tga", "b.tga"}));
  EXPECT_EQ(tree.closes, 2u) << "every file that was created is closed";
  EXPECT_FALSE(tree.is_open());
  for (const grim::InputFiles& inputs : trees.inputs_given)
    EXPECT_FALSE(inputs.empty()) << "the run's inputs are protected while it writes";
  TgaWorkArea work;
  EXPECT_EQ(tree.files.at("a.tga"), test::convert(letter, OutputMode::AsIs, work));
  EXPECT_EQ(tree.files.at("b.tga"), test::convert(painted, OutputMode::AsIs, work));
  EXPECT_TRUE(grim::test::list_tree(dir.path()) == (std::vector<std::string>{"a.ssh", "b.ssh"})) << "no file on disk";
}

// The colour-map tables serve the whole run, so a texture's file must not
// depend on the textures before it: an index at the texture's colour count
// must not pick up the colour an earlier texture put in that slot.
TEST(Run, AnEarlierTextureLeavesNoColourInTheNextOnesMap) {
  grim::test::TempDir dir;
  fixtures::SshFile first;
  first.pixelType = 1;
  first.width = 4;
  first.height = 2;
  first.pixelData = {0x10, 0x32, 0x10, 0x32};  // indices 0 1 2 3 0 1 2 3
  first.paletteEntries = {{10, 11, 12, 0xFF}, {20, 21, 22, 0xFF}, {30, 31, 32, 0xFF}, {40, 41, 42, 0xFF}};
  first.paletteColours = 4;
  fixtures::SshFile second = first;
  second.pixelData = {0x00, 0x11, 0x22, 0x22};  // indices 0 0 1 1 2 2 2 2, index 2 at the colour count
  second.paletteEntries = {{50, 51, 52, 0xFF}, {60, 61, 62, 0xFF}, {70, 71, 72, 0xFF}, {80, 81, 82, 0xFF}};
  second.paletteColours = 2;
  grim::test::write_file(dir / "a.ssh", fixtures::make_ssh(first));
  grim::test::write_file(dir / "b.ssh", fixtures::make_ssh(second));
  const std::string a = (dir / "a.ssh").string(), b = (dir / "b.ssh").string();

  MemoryTreeOpener alone;
  ASSERT_EQ(run_with(alone, {"-out_shrink", b}).status, 0);
  MemoryTreeOpener afterFirst;
  ASSERT_EQ(run_with(afterFirst, {"-out_shrink", a, b}).status, 0);
  const Bytes& expected = alone.tree.files["b.tga"];
  ASSERT_EQ(expected.size(), 18u + 9u + 6u);
  EXPECT_EQ(test::to_hex(Bytes(expected.begin() + 18, expected.begin() + 27)), "34 33 32 3E 3D 3C 00 00 00");
  EXPECT_EQ(test::to_hex(afterFirst.tree.files["b.tga"]), test::to_hex(expected));
}

TEST(Run, CommandLineErrorsWriteNothing) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "Usage: Pigmentor.exe <option> <file1>"},
      {{"-out_asis"}, "You need to specify at least one file after the option!\n"},
      {{"-out_rle", "x.ssh"}, "The option you specified is unsupported.\n"},
  };
  for (const auto& [arguments, err] : cases) {
    MemoryTreeOpener trees;
    const Ran r = run_with(trees, arguments);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console.out_text, kBanner);
    EXPECT_EQ(r.console.err_text.rfind(err, 0), 0u) << r.console.err_text;
    EXPECT_TRUE(trees.roots.empty());
  }
}

// The tree is the one check of an output name: a name that bears one of the
// run's inputs is refused once, with one message, which calls the file the
// input itself when it is the texture's own; a folder that cannot be opened
// fails that texture alone.
TEST(Run, EachRefusedOutputGetsOneMessage) {
  grim::test::TempDir dir;
  const Bytes letter = fixtures::make_ssh(fixtures::ssh_8bit(fixtures::f_picture(12, 10)));
  grim::test::write_file(dir / "a.ssh", letter);
  grim::test::write_file(dir / "a.tga", letter);
  const std::string a = (dir / "a.ssh").string(), tga = (dir / "a.tga").string();
  struct Case {
    const char* what;
    std::string treeFailure;
    std::string err;
  };
  const Case cases[] = {
      {"the second input bears the first one's output name", "",
       "\n\tCouldn't create file " + tga + ": it is one of the files being read\n"
       "\n\tCouldn't create file " + tga + ": it is the input file itself\n"},
      {"the folder cannot be opened", "Permission denied",
       "\n\tCouldn't create file " + tga + ": Permission denied\n"
       "\n\tCouldn't create file " + tga + ": Permission denied\n"},
  };
  for (const Case& c : cases) {
    MemoryTreeOpener trees;
    trees.tree.inputs = {"a.tga"};  // the name that the second input bears
    trees.failure = c.treeFailure;
    const Ran r = run_with(trees, {a, tga});
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.console.out_text, kBanner + "Converting " + a + "...Converting " + tga + "..." + kClosing) << c.what;
    EXPECT_EQ(r.console.err_text, c.err) << c.what;
    EXPECT_TRUE(trees.tree.created().empty()) << c.what;
  }
}

// A tree that fails at its Nth write, for every N that the conversion of a
// small texture reaches, or at every close, in each mode and for each pixel
// type: each failure gets its message, the file no "done", the run goes on
// with the next file and ends with status 0; the failed file is closed too.
TEST(Run, EveryWriteOrCloseFailureIsReportedAndTheRunGoesOn) {
  grim::test::TempDir dir;
  const fixtures::Picture letter = fixtures::f_picture(12, 10);
  const std::pair<const char*, fixtures::SshFile> textures[] = {
      {"4-bit", fixtures::ssh_4bit(letter)},
      {"8-bit", fixtures::ssh_8bit(letter)},
      {"24-bit", fixtures::ssh_24bit(letter)},
      {"32-bit", fixtures::ssh_32bit(fixtures::painted_picture(9, 7, 3, true))},
  };
  grim::test::write_file(dir / "good.ssh", fixtures::make_ssh(fixtures::ssh_8bit(letter)));
  const std::string good = (dir / "good.ssh").string();
  const std::string failing = (dir / "x.tga").string();
  for (const auto& [type, file] : textures) {
    grim::test::write_file(dir / "x.ssh", fixtures::make_ssh(file));
    const std::string x = (dir / "x.ssh").string();
    for (OutputMode mode : {OutputMode::Shrink, OutputMode::AsIs, OutputMode::TruecolorUpsideDown}) {
      const std::string what = std::string(type) + " " + mode_option(mode);
      MemoryTreeOpener counting;
      ASSERT_EQ(run_with(counting, {mode_option(mode), x}).status, 0) << what;
      const std::size_t writes = counting.tree.writes;
      const Bytes whole = counting.tree.files["x.tga"];
      ASSERT_GE(writes, 2u) << what << ": a header and the pixel data at least";
      for (std::size_t n = 1; n <= writes + 1; ++n) {
        MemoryTreeOpener trees;
        MemoryTree& tree = trees.tree;
        const bool atClose = n > writes;
        if (atClose)
          tree.failures.push_back({MemoryTree::Step::close_file, "", kFailureText});
        else
          tree.failures.push_back({MemoryTree::Step::write, "", kFailureText, n});
        const Ran r = run_with(trees, {mode_option(mode), x, good});
        const std::string where = what + (atClose ? ", at the close" : ", write " + std::to_string(n));
        EXPECT_EQ(r.status, 0) << where;
        EXPECT_EQ(r.console.out_text, kBanner + "Converting " + x + "...Converting " + good +
                                          (atClose ? "..." : "...done\n") + kClosing)
            << where;
        const std::string message = "\n\tCouldn't write file " + failing + ": " + kFailureText + "\n";
        EXPECT_EQ(r.console.err_text, atClose ? message + "\n\tCouldn't write file " + (dir / "good.tga").string() +
                                                    ": " + kFailureText + "\n"
                                              : message)
            << where;
        EXPECT_EQ(tree.closes, 2u) << where;
        const Bytes& kept = tree.files["x.tga"];
        EXPECT_TRUE(atClose ? kept == whole : kept.size() < whole.size() && std::equal(kept.begin(), kept.end(), whole.begin()))
            << where << ": what was written before the failure";
      }
    }
  }
}

}  // namespace
}  // namespace pigmentor
