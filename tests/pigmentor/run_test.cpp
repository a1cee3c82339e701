// The whole run in process: the command line without the program name,
// messages through a captured console, the TGA files into a memory sink (the
// inputs are real files in a temporary folder).
#include <gtest/gtest.h>

#include "memory_sink.h"
#include "test_support.h"
#include "test_util.h"

namespace pigmentor {
namespace {

using fixtures::MemorySink;
using test::Bytes;

const std::string kBanner = "\tGrimspire SSH to TGA image converter by Brannoxvel\n\n";
const std::string kClosing = "\nConversion complete!\n";

struct Ran {
  // The start value differs from both statuses the tests expect, 0 and 1, so it cannot pass for a
  // result.
  int status = -1;
  grim::CapturedConsole console;
};

// Runs the converter inside the test process and keeps status and console together. The sink stays
// with the caller, who inspects the files in it afterwards.
Ran run_with(MemorySink& sink, const std::vector<std::string>& arguments) {
  Ran ran;
  ran.status = run(arguments, ran.console, sink);
  return ran;
}

TEST(Run, WritesAndClosesEachFileThroughTheSink) {
  grim::test::TempDir dir;
  const Bytes letter = fixtures::make_ssh(fixtures::ssh_8bit(fixtures::f_picture(12, 10)));
  const Bytes painted = fixtures::make_ssh(fixtures::ssh_32bit(fixtures::painted_picture(16, 12, 2, true)));
  grim::test::write_file(dir / "a.ssh", letter);
  grim::test::write_file(dir / "b.ssh", painted);
  // The in-process run is given no folder of its own, so the inputs are named by their path
  // through the temporary folder, and the messages must repeat that path.
  const std::string a = (dir / "a.ssh").string(), b = (dir / "b.ssh").string();
  MemorySink sink;
  const Ran r = run_with(sink, {"-out_asis", a, b});
  EXPECT_EQ(r.status, 0);
  // The text of both streams together is compared, so a stray message on either one would fail
  // here.
  EXPECT_EQ(r.console.both_text, kBanner + "Converting " + a + "...done\nConverting " + b + "...done\n" + kClosing);
  EXPECT_EQ(r.console.err_text, "");
  EXPECT_EQ(sink.created, (std::vector<std::string>{(dir / "a.tga").string(), (dir / "b.tga").string()}));
  EXPECT_EQ(sink.closes, 2u) << "every file that was created is closed";
  EXPECT_FALSE(sink.open());
  // One work area serves both expected conversions, in the order of the run, just as it carries
  // over between files there.
  TgaWorkArea work;
  EXPECT_EQ(sink.files[(dir / "a.tga").string()], test::convert(letter, OutputMode::AsIs, work));
  EXPECT_EQ(sink.files[(dir / "b.tga").string()], test::convert(painted, OutputMode::AsIs, work));
  EXPECT_TRUE(grim::test::list_tree(dir.path()) == (std::vector<std::string>{"a.ssh", "b.ssh"})) << "no file on disk";
}

TEST(Run, CommandLineErrorsWriteNothing) {
  // The second members are beginnings, not whole messages: the check below accepts further text
  // after them.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "Usage: Pigmentor.exe <option> <file1>"},
      {{"-out_asis"}, "You need to specify at least one file after the option!\n"},
      {{"-out_rle", "x.ssh"}, "The option you specified is unsupported.\n"},
  };
  for (const auto& [arguments, err] : cases) {
    MemorySink sink;
    const Ran r = run_with(sink, arguments);
    EXPECT_EQ(r.status, 1);
    // The banner stands alone, without the closing line, because a refused command line ends the
    // run before the files are reached.
    EXPECT_EQ(r.console.out_text, kBanner);
    EXPECT_EQ(r.console.err_text.rfind(err, 0), 0u) << r.console.err_text;
    EXPECT_TRUE(sink.created.empty());
  }
}

}  // namespace
}  // namespace pigmentor
