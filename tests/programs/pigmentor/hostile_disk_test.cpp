// End-to-end, on disk, as files from strangers arrive: no output replaces a
// file that the run reads; closed or failing standard streams; names that
// carry terminal control bytes. After each run nothing is new or changed
// outside the outputs (e2e_run.h). Links, FIFOs and devices planted at an
// output's name are rows of the hostile table (tests/hostile).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "bytes/byte_fields.h"
#include "platform/output_tree.h"
#include "e2e_run.h"

namespace pigmentor {
namespace {

namespace fs = std::filesystem;
using grim::test::Descriptor;
using grim::test::read_file;
using grim::test::RunOptions;
using grim::test::TempDir;
using grim::test::write_file;
using test::Bytes;
using test::kBanner;
using test::kClosing;
using test::letter_8bit;
using test::painted_32bit;
using test::run;

// Two textures whose outputs or inputs meet: the second input must be read as
// it was, and no file that the run reads is ever replaced.
TEST(PigmentorInputs, NoOutputReplacesAFileThatTheRunReads) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> setup;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    std::vector<std::string> outputs;
  };
  const std::string own = ": it is the input file itself\n";
  const std::string other = std::string(": ") + grim::kInputRefusalText + "\n";
  const Case cases[] = {
      {"the second input bears the first one's output name",
       [](const TempDir& d) {
         write_file(d / "wall", letter_8bit());
         write_file(d / "wall.tga", painted_32bit());
       },
       {"wall", "wall.tga"},
       "Converting wall...Converting wall.tga...",
       "\n\tCouldn't create file wall.tga" + other + "\n\tCouldn't create file wall.tga" + own,
       {}},
      {"an output name is a hard link of a later input",
       [](const TempDir& d) {
         write_file(d / "a.ssh", letter_8bit());
         write_file(d / "b.ssh", painted_32bit());
         fs::create_hard_link(d / "b.ssh", d / "a.tga");
       },
       {"a.ssh", "b.ssh"},
       "Converting a.ssh...Converting b.ssh...done\n",
       "\n\tCouldn't create file a.tga" + other,
       {"b.tga"}},
      {"an output name is a hard link of an earlier input",
       [](const TempDir& d) {
         write_file(d / "a.ssh", letter_8bit());
         write_file(d / "b.ssh", painted_32bit());
         fs::create_hard_link(d / "a.ssh", d / "b.tga");
       },
       {"a.ssh", "b.ssh"},
       "Converting a.ssh...done\nConverting b.ssh...",
       "\n\tCouldn't create file b.tga" + other,
       {"a.tga"}},
      {"an output name is a hard link of its own input",
       [](const TempDir& d) {
         write_file(d / "a.ssh", letter_8bit());
         fs::create_hard_link(d / "a.ssh", d / "a.tga");
       },
       {"a.ssh"},
       "Converting a.ssh...",
       "\n\tCouldn't create file a.tga" + own,
       {}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    c.setup(dir);
    const auto r = run(dir, c.args, c.outputs);
    EXPECT_EQ(r.exit_code, 0) << c.what;
    EXPECT_EQ(r.out, kBanner + c.out + kClosing) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
  // The outputs that were written are the conversions of the inputs as they
  // were before the run.
  TempDir dir;
  write_file(dir / "a.ssh", letter_8bit());
  write_file(dir / "b.ssh", painted_32bit());
  fs::create_hard_link(dir / "a.ssh", dir / "b.tga");
  run(dir, {"a.ssh", "b.ssh"}, {"a.tga"});
  EXPECT_EQ(read_file(dir / "a.tga"), test::convert(letter_8bit(), OutputMode::Shrink));
  EXPECT_EQ(read_file(dir / "b.ssh"), painted_32bit());
}

#if !defined(_WIN32)  // closed descriptors, /dev/full, address-space limits and names with control bytes are POSIX cases

// The shell starts the program with a standard descriptor closed or on a
// device that refuses every write.
TEST(PigmentorStreams, ClosedStandardErrorNeverLandsInAnOutput) {
  TempDir dir;
  write_file(dir / "a.ssh", letter_8bit());
  write_file(dir / "bad.ssh", std::string("SHPS"));
  fixtures::SshFile two = fixtures::ssh_32bit(fixtures::painted_picture(16, 12, 2, true));
  two.imageCount = 2;  // a warning, and the texture is converted
  write_file(dir / "two.ssh", fixtures::make_ssh(two));
  RunOptions closed;
  closed.err = Descriptor::closed;
  const auto r = run(dir, {"missing.ssh", "a.ssh", "two.ssh", "bad.ssh"}, {"a.tga", "two.tga"}, closed);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner + "Converting a.ssh...done\nConverting two.ssh...done\n" + kClosing);
  EXPECT_EQ(read_file(dir / "a.tga"), test::convert(letter_8bit(), OutputMode::Shrink));
  EXPECT_EQ(read_file(dir / "two.tga"), test::convert(fixtures::make_ssh(two), OutputMode::Shrink));
}

// Standard output closed: the null device takes descriptor 1, so no output
// file gets it, and the words that could not be shown are reported.
TEST(PigmentorStreams, ClosedStandardOutputIsReportedAndNoOutputGetsItsWords) {
  TempDir dir;
  write_file(dir / "a.ssh", letter_8bit());
  write_file(dir / "b.ssh", painted_32bit());
  RunOptions closed;
  closed.out = Descriptor::closed;
  const auto r = run(dir, {"a.ssh", "missing.ssh", "b.ssh"}, {"a.tga", "b.tga"}, closed);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "Couldn't open missing.ssh: No such file or directory\n"
            "Couldn't write to standard output: Bad file descriptor\n");
  EXPECT_EQ(read_file(dir / "a.tga"), test::convert(letter_8bit(), OutputMode::Shrink));
  EXPECT_EQ(read_file(dir / "b.tga"), test::convert(painted_32bit(), OutputMode::Shrink));
}

TEST(PigmentorStreams, FailingStandardOutputIsReportedWithStatusOne) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"a.ssh"}, {"missing.ssh", "a.ssh"}, {}}) {
    TempDir dir;
    write_file(dir / "a.ssh", letter_8bit());
    RunOptions full;
    full.out = Descriptor::full_device;
    const bool converts = !args.empty();
    const auto r = run(dir, args, converts ? std::vector<std::string>{"a.tga"} : std::vector<std::string>{}, full);
    EXPECT_EQ(r.exit_code, 1) << args.size();
    std::string err = args.size() == 2 ? "Couldn't open missing.ssh: No such file or directory\n" : "";
    if (args.empty()) err = r.err.substr(0, r.err.find("Couldn't write"));  // the usage text
    EXPECT_EQ(r.err, err + "Couldn't write to standard output: No space left on device\n") << args.size();
    if (converts) {
      EXPECT_EQ(read_file(dir / "a.tga"), test::convert(letter_8bit(), OutputMode::Shrink));
    }
  }
}

// A message printed while an output file is open: the pack buffer that the
// address-space limit set by the shell refuses, after the output exists.
// An 8-bit texture of 8192 x 8192 pixels (a sparse file) needs 64 MiB for
// its pixels and 256 MiB for the upside-down mode's pack buffer; the limit of
// 192 MiB lets the first through and refuses the second.
#if defined(__SANITIZE_ADDRESS__)
#define PIGMENTOR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PIGMENTOR_ADDRESS_SANITIZER 1
#endif
#endif
TEST(PigmentorStreams, AllocationFailureAfterTheOutputExistsStaysOutOfIt) {
#if defined(PIGMENTOR_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
  TempDir dir;
  fixtures::SshFile big;
  big.pixelType = 2;
  big.width = 8192;
  big.height = 8192;
  big.hasPalette = false;
  constexpr std::uintmax_t kPixels = 8192u * 8192u;
  Bytes head = fixtures::make_ssh(big);  // headers only; the pixels follow as a hole
  const Bytes palette = fixtures::hex("00 20 00 00  04 00 01 00  04 00 00 00  00 00 00 00  FF 00 00 FF  00 FF 00 FF  00 00 FF FF  10 20 30 FF");
  grim::store_le32(head, 4, static_cast<std::uint32_t>(head.size() + kPixels + palette.size()));
  write_file(dir / "big.ssh", head);
  fs::resize_file(dir / "big.ssh", head.size() + kPixels);
  {
    std::ofstream out(dir / "big.ssh", std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(palette.data()), static_cast<std::streamsize>(palette.size()));
  }
  const std::string shell = "ulimit -v 196608; exec \"$0\" \"$@\"";
  const std::string message = "\n\tCouldn't allocate 268435456 bytes for tga's truecolor upside-down pixel buffer\n";
  const auto r = run(dir, {"-c", shell, GRIM_PROGRAM_PATH, "-out_truecolor_upsidedown", "big.ssh"}, {"big.tga"}, {},
                     "/bin/sh");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner + "Converting big.ssh..." + kClosing);
  EXPECT_EQ(r.err, message);
  EXPECT_EQ(fs::file_size(dir / "big.tga"), 0u) << "the empty output stays";
  // With standard error closed the message goes nowhere, and above all not
  // into the output file that is open when it is printed.
  fs::remove(dir / "big.tga");
  RunOptions closed;
  closed.err = Descriptor::closed;
  const auto c = run(dir, {"-c", shell, GRIM_PROGRAM_PATH, "-out_truecolor_upsidedown", "big.ssh"}, {"big.tga"},
                     closed, "/bin/sh");
  EXPECT_EQ(c.exit_code, 0);
  EXPECT_EQ(c.out, kBanner + "Converting big.ssh..." + kClosing);
  EXPECT_EQ(fs::file_size(dir / "big.tga"), 0u) << "a message landed in the output";
}

// Names in messages show control bytes as "\xNN"; the files keep their names.
TEST(PigmentorNames, ControlBytesInNamesAreShownEscaped) {
  TempDir dir;
  const std::string good = "t\x1b]0;owned\x07.ssh";
  const std::string bad = "clear\x1b[2J\x7f.ssh";
  write_file(dir / good, letter_8bit());
  write_file(dir / bad, std::string("not a texture"));
  fs::create_directory(dir / "dir\x1b[1m.tga");
  write_file(dir / "dir\x1b[1m.ssh", letter_8bit());
  const auto r = run(dir, {good, bad, "dir\x1b[1m.ssh", "gone\t.ssh"}, {"t\x1b]0;owned\x07.tga"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner + "Converting t\\x1B]0;owned\\x07.ssh...done\nConverting dir\\x1B[1m.ssh..." + kClosing);
  EXPECT_EQ(r.err,
            "clear\\x1B[2J\\x7F.ssh isn't a valid SSH file\n"
            "\n\tCouldn't create file dir\\x1B[1m.tga: Is a directory\n"
            "Couldn't open gone\\x09.ssh: No such file or directory\n");
  EXPECT_EQ(read_file(dir / "t\x1b]0;owned\x07.tga"), test::convert(letter_8bit(), OutputMode::Shrink));
}

#endif

}  // namespace
}  // namespace pigmentor
