// pack's options that the original's kind does not take: a wrong command
// line (status 2 and the hint to --help), found once the original is read,
// and nothing written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_builder.h"
#include "memory_files.h"
#include "platform/console.h"
#include "grimkit/options.h"
#include "grimkit/pack.h"
#include "sdt_fixtures.h"
#include "ssh_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs pack in memory with --like naming an original of each kind, and checks status, messages and
// whether anything was written. Each row goes through the real parser first, then to pack_with,
// with one MemoryFiles serving as both the source and the destination. A row that misfits the
// original's kind must end with status 2 and no output; the two that fit must succeed silently.
TEST(PackUsage, OptionsTheOriginalsKindDoesNotTakeAreAWrongCommandLine) {
  // An empty tree is enough, since the rows turn on the kind of the original and not on its
  // contents.
  const Bytes archive = unbaler::fixtures::build_archive({});
  soundsift::fixtures::BankPlan plan;
  plan.entries.push_back({.name = "HELLO", .formatCode = soundsift::fixtures::kMp2,
                          .data = soundsift::fixtures::silent_mp2_frames(1)});
  const Bytes bank = soundsift::fixtures::build_bank(plan).bytes;
  const Bytes texture =
      pigmentor::fixtures::make_ssh(pigmentor::fixtures::ssh_32bit(pigmentor::fixtures::f_picture(2, 2)));
  const std::string hint = "Try 'grimkit --help' for more information.\n";
  const std::string not_archive = ": --store and --level are for archives, and this is not one\n";
  const std::string not_texture = ": --nearest is for textures, and this is not one\n";
  const struct {
    std::vector<std::string> options;
    const char* original;
    // A reference, so the three originals above must outlive the table.
    const Bytes& bytes;
    int status;
    std::string err;
  } rows[] = {
      {{"--store"}, "V.SDT", bank, 2, "grimkit: V.SDT" + not_archive + hint},
      {{"--level", "3"}, "V.SDT", bank, 2, "grimkit: V.SDT" + not_archive + hint},
      {{"--store"}, "t.ssh", texture, 2, "grimkit: t.ssh" + not_archive + hint},
      {{"--level=9"}, "t.ssh", texture, 2, "grimkit: t.ssh" + not_archive + hint},
      {{"--nearest"}, "A.LNK", archive, 2, "grimkit: A.LNK" + not_texture + hint},
      {{"--nearest"}, "V.SDT", bank, 2, "grimkit: V.SDT" + not_texture + hint},
      {{"--nearest", "--store"}, "\x1b.SDT", bank, 2, "grimkit: \\x1B.SDT" + not_archive + hint},
      // the options that do fit go through
      {{"--store"}, "A.LNK", archive, 0, ""},
      {{"--level", "1"}, "A.LNK", archive, 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.original) + " " + row.options[0]);
    grim::testing::MemoryFiles files;
    files.files[row.original] = row.bytes;
    files.files["tree/readme.txt"] = Bytes{'h', 'i'};
    std::vector<std::string> arguments = {"pack", "tree", "-o", "out", "--like", row.original};
    arguments.insert(arguments.end(), row.options.begin(), row.options.end());
    grimkit::Options options;
    std::string error;
    // The parser cannot know the original's kind, so even the misfitting options must parse here;
    // the refusal has to come from pack_with.
    ASSERT_TRUE(grimkit::parse_command_line(arguments, options, error)) << error;
    grim::CapturedConsole console;
    EXPECT_EQ(grimkit::pack_with(options, files, files, console), row.status);
    EXPECT_EQ(console.err_text, row.err);
    EXPECT_EQ(console.out_text, "");
    // Something is written exactly when the status is 0.
    EXPECT_EQ(files.written.empty(), row.status != 0);
  }
}

}  // namespace
