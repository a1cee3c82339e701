// The driver's pure parts: option words, the usage text, output names, the
// output file and the refusal to write over the input.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>

#include <csignal>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "pigmentor/output_sink.h"
#include "test_support.h"
#include "test_util.h"

namespace pigmentor {
namespace {

// An argument that does not begin with a dash is taken as a file, which leaves the default mode in
// force.
TEST(ModeOption, OnlyTheOptionWordsInAnyCase) {
  // The mode and firstFile mean something only where supported is true; in the other rows they are
  // fillers and are not compared.
  struct Case {
    std::string argument;
    bool supported;
    OutputMode mode;
    std::size_t firstFile;
  };
  // firstFile is 0 when the first argument is itself a file and 1 when an option word comes before
  // the files. Words must match in full: a trailing space or 300 more letters make them unknown,
  // and so does a lone dash.
  const Case cases[] = {
      // The index counts the arguments after the program name.
      {"wall.ssh", true, OutputMode::Shrink, 0},
      {"", true, OutputMode::Shrink, 0},
      {"-out_shrink", true, OutputMode::Shrink, 1},
      {"-out_asis", true, OutputMode::AsIs, 1},
      {"-OUT_AsIs", true, OutputMode::AsIs, 1},
      {"-out_asIs", true, OutputMode::AsIs, 1},
      {"-out_TrueColor_UpsideDown", true, OutputMode::TruecolorUpsideDown, 1},
      {"-out_truecolor_upsidedown", true, OutputMode::TruecolorUpsideDown, 1},
      {"-", false, OutputMode::Shrink, 1},
      {"-out_rle", false, OutputMode::Shrink, 1},
      {"-out_asis ", false, OutputMode::Shrink, 1},
      {"-out_shrink" + std::string(300, 'x'), false, OutputMode::Shrink, 1},
  };
  for (const auto& c : cases) {
    const ModeOption option = parse_mode_option(c.argument);
    EXPECT_EQ(option.supported, c.supported) << c.argument;
    // Nothing is asked of the other members after an unknown option.
    if (c.supported) {
      EXPECT_EQ(option.mode, c.mode) << c.argument;
      EXPECT_EQ(option.firstFile, c.firstFile) << c.argument;
    }
  }
}

// Only a dot behind the last slash or backslash begins an extension, so dir.x/wall gets .tga added
// and the directory's name stays whole.
TEST(OutputName, ReplacesTheExtensionOfTheLastComponent) {
  // A leading dot counts as an extension too: .ssh becomes .tga. A name that already ends in .tga
  // comes out unchanged, so input and output can have the same path. The name of 300 letters shows
  // that nothing is cut to a fixed length.
  const std::pair<std::string, std::string> cases[] = {
      {"wall.ssh", "wall.tga"},       {"tex\\wall.SSH", "tex\\wall.tga"}, {"a.b.ssh", "a.b.tga"},
      {"wall", "wall.tga"},           {"x", "x.tga"},                     {"wall.", "wall.tga"},
      {".ssh", ".tga"},               {"dir.x/wall", "dir.x/wall.tga"},   {"dir.x\\wall", "dir.x\\wall.tga"},
      {"D:wall", "D:wall.tga"},       {"a/.b", "a/.tga"},                 {"", ".tga"},
      {"wall.tga", "wall.tga"},       {std::string(300, 'n') + ".ssh", std::string(300, 'n') + ".tga"},
  };
  for (const auto& [input, output] : cases) EXPECT_EQ(tga_output_path(input), output) << input;
}

TEST(SameFile, TellsTheVeryFileFromItsName) {
  grim::test::TempDir dir;
  const std::string a = (dir / "a.ssh").string(), b = (dir / "b.ssh").string();
  // Both files get the same content, so that comparing bytes would give the wrong answer.
  grim::test::write_file(a, std::string("one"));
  grim::test::write_file(b, std::string("one"));
  EXPECT_TRUE(is_same_file(a, a));
  // The same file by a different spelling of its path, so comparing names would not do either.
  EXPECT_TRUE(is_same_file(a, (dir.path() / "." / "a.ssh").string()));
  EXPECT_FALSE(is_same_file(a, b)) << "same bytes, other file";
  // A path that leads nowhere is the same as no file, and asking is not an error.
  EXPECT_FALSE(is_same_file(a, (dir / "missing").string()));
  std::filesystem::create_hard_link(a, dir / "hard");
  EXPECT_TRUE(is_same_file(a, (dir / "hard").string())) << "a hard link is the same file";
#if !defined(_WIN32)  // symbolic links need privileges on Windows
  const std::string link = (dir / "link").string();
  // The link is followed to the file that it leads to.
  std::filesystem::create_symlink(a, link);
  EXPECT_TRUE(is_same_file(a, link));
#endif
}

// Collects the identities of the files named as inputs, which DiskSink can later be told to
// protect.
TEST(InputIdentities, EveryFileNamedAndEveryLinkAmongTheNames) {
  grim::test::TempDir dir;
  grim::test::write_file(dir / "a.ssh", std::string("a"));
  grim::test::write_file(dir / "b.ssh", std::string("b"));
  grim::test::write_file(dir / "other", std::string("c"));
  // The name without a file stands in the middle on purpose: it must be passed over without losing
  // b.ssh behind it.
  const std::vector<std::string> names = {(dir / "a.ssh").string(), (dir / "missing").string(),
                                          (dir / "b.ssh").string()};
  const grim::InputFiles inputs = identify_inputs(names);
  grim::FileIdentity identity;
  for (const char* name : {"a.ssh", "b.ssh"}) {
    ASSERT_TRUE(grim::identity_of_file((dir / name).string().c_str(), identity));
    EXPECT_TRUE(inputs.contains(identity)) << name;
  }
  // From here on identity holds the file called other, and the check through the link below relies
  // on that.
  ASSERT_TRUE(grim::identity_of_file((dir / "other").string().c_str(), identity));
  EXPECT_FALSE(inputs.contains(identity)) << "a file that no argument names";
  EXPECT_TRUE(identify_inputs({}).empty());
#if !defined(_WIN32)  // symbolic links need privileges on Windows
  // A link named on the command line: both the file it leads to and the
  // link itself, which an output must not replace before it is read.
  std::filesystem::create_symlink(dir / "other", dir / "link.tga");
  const std::vector<std::string> linked = {(dir / "link.tga").string()};
  const grim::InputFiles viaLink = identify_inputs(linked);
  EXPECT_TRUE(viaLink.contains(identity)) << "the file behind the link";
  // Asks for the link's own identity this time, where identity_of_file gave that of its target.
  ASSERT_TRUE(grim::identity_of_name((dir / "link.tga").string().c_str(), identity));
  EXPECT_TRUE(viaLink.contains(identity)) << "the link itself";
#endif
}

#if !defined(_WIN32)  // file size limits are a POSIX facility
// Writes past `bytes` fail with EFBIG ("File too large") while it lives, as
// on a disk that is full; the signal that the limit would raise is ignored.
class FileSizeLimit {
 public:
  // Saves the old state before changing it. The signal is ignored before the limit drops, because
  // SIGXFSZ would by default end the process at the first write beyond it.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Lowers the soft limit only. A lowered hard limit could not be raised again without
    // privileges, and the destructor would fail to restore it.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undoes the steps in reverse of their need: the limit goes back up first, then the signal gets
  // its former handler. Being a destructor, it also runs when an ASSERT leaves the test early.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  // The limit belongs to the whole process; a copy would restore it a second time, perhaps while
  // another object still needs it lowered.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// Failures in writing show up at close at the latest, with the system's own text for the error.
TEST(DiskSink, ReportsAFailedWriteAndClose) {
  grim::test::TempDir dir;
  const test::Bytes bytes(100000, 7);  // more than the stream buffers
  {
    // The limit holds for this block alone, so the files written further down are not held to 1000
    // bytes. The sink is declared after it and is therefore destroyed while the limit still
    // stands.
    FileSizeLimit limit(1000);
    DiskSink full;
    ASSERT_TRUE(full.create((dir / "full.tga").string()));
    full.write(bytes);
    full.write(bytes);  // skipped: the first failure is kept
    EXPECT_FALSE(full.close());
    // The text must be that of the failed write, though another write and the close came after it.
    EXPECT_EQ(full.error_text(), std::strerror(EFBIG));
  }
  // What was written before the failure may stay on the disk, but no more than the limit let
  // through.
  EXPECT_LE(std::filesystem::file_size(dir / "full.tga"), 1000u);

  DiskSink fine;
  ASSERT_TRUE(fine.create((dir / "x.tga").string()));
  fine.write(bytes);
  EXPECT_TRUE(fine.close());
  EXPECT_EQ(fine.error_text(), "");
  EXPECT_EQ(grim::test::read_file(dir / "x.tga"), bytes);

  DiskSink refused;
  // The directory called no does not exist, and the sink does not create it.
  EXPECT_FALSE(refused.create((dir / "no" / "x.tga").string()));
  EXPECT_EQ(refused.error_text(), std::strerror(ENOENT));
  // The sink serves the next file after a failure.
  ASSERT_TRUE(refused.create((dir / "y.tga").string()));
  refused.write(bytes);
  // Success here shows that the earlier failure to create was cleared and is not reported again.
  EXPECT_TRUE(refused.close());
  EXPECT_EQ(grim::test::read_file(dir / "y.tga"), bytes);
}
#endif

// Protection goes by the file's identity, not its name, so a second name for the input is refused
// as well.
TEST(DiskSink, RefusesAProtectedInputAndReplacesAnythingElse) {
  grim::test::TempDir dir;
  grim::test::write_file(dir / "input.tga", std::string("texture"));
  grim::test::write_file(dir / "old.tga", std::string("an earlier run"));
  // From here on input.tga and hard.tga are two names of one file.
  std::filesystem::create_hard_link(dir / "input.tga", dir / "hard.tga");
  grim::FileIdentity identity;
  ASSERT_TRUE(grim::identity_of_file((dir / "input.tga").string().c_str(), identity));
  // Declared before the sink, which gets a pointer to it, and so destroyed after it.
  grim::InputFiles inputs;
  inputs.add(identity);
  DiskSink sink;
  sink.protect(&inputs);
  for (const char* name : {"input.tga", "hard.tga"}) {
    EXPECT_FALSE(sink.create((dir / name).string())) << name;
    EXPECT_EQ(sink.error_text(), grim::OutputFile::kInputRefusalText) << name;
  }
  // The bytes are those of the word texture: neither refusal emptied or changed the input.
  EXPECT_EQ(grim::test::read_file(dir / "input.tga"), test::hex("74 65 78 74 75 72 65"));
  ASSERT_TRUE(sink.create((dir / "old.tga").string()));
  sink.write(test::hex("01 02"));
  EXPECT_TRUE(sink.close());
  EXPECT_EQ(grim::test::read_file(dir / "old.tga"), test::hex("01 02"));
  // A null pointer lifts the protection for the files created after it.
  sink.protect(nullptr);
  ASSERT_TRUE(sink.create((dir / "hard.tga").string())) << "no longer protected";
  EXPECT_TRUE(sink.close());
  EXPECT_EQ(grim::test::read_file(dir / "input.tga"), test::hex("74 65 78 74 75 72 65"))
      << "the hard link is replaced, not written through";
  // Nothing was written between create and close, so the new file is empty. Had the sink opened
  // the old file and cut it to zero, input.tga would have lost its content too, as both names
  // shared it.
  EXPECT_EQ(grim::test::read_file(dir / "hard.tga"), test::Bytes{});
}

// Takes each block through its whole life: zeroed, filled, exchanged for another size and
// released.
TEST(Buffer, SmallAndLargeBlocksHoldEveryByte) {
  // Around the size from which blocks are mapped for huge pages.
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // The sizes 2 MiB - 1, 2 MiB and 2 MiB + 1 surround the border; 4097 is one byte more than a
  // common memory page.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4097}, 2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1,
                           5 * kMiB + 3}) {
    Buffer buffer;
    ASSERT_TRUE(buffer.allocate_zeroed(size)) << size;
    EXPECT_EQ(buffer.size(), size);
    // Holds for size 0 as well: empty() tells whether there is a block, not whether it has any
    // bytes.
    EXPECT_FALSE(buffer.empty());
    const std::span<std::uint8_t> bytes = buffer.span();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<std::ptrdiff_t>(size)) << size;
    // Writes to each byte, as a block that is too small or cannot be written in places would pass
    // a test of reading alone.
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xA5});
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xA5), static_cast<std::ptrdiff_t>(size)) << size;
    // A second allocation gives the first block back.
    ASSERT_TRUE(buffer.allocate(size / 2 + 1)) << size;
    // The new size can fall on the other side of the border: 2 MiB + 1 is followed by 1 MiB + 1,
    // while 5 MiB + 3 is followed by 2621442 bytes, still above 2 MiB. The added 1 keeps the
    // request above zero.
    EXPECT_EQ(buffer.size(), size / 2 + 1);
    buffer.release();
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.size(), 0u);
  }
}

// The help goes to the error stream and leaves standard output empty. Tabs, line breaks and the
// last newline are part of the comparison, so any change to the wording has to be made here too.
TEST(UsageText, WordForWord) {
  grim::CapturedConsole console;
  show_option_help(console);
  EXPECT_EQ(console.out_text, "");
  EXPECT_EQ(console.err_text,
            "Usage: Pigmentor.exe <option> <file1> <file2> ... <fileN>\n"
            "where <option> is one of the following:\n"
            "\n"
            "-out_shrink\n"
            "\tRemove unused palette entries from paletted images, remove alpha\n"
            "\tchannel from palette entries/truecolor pixels if the alpha value is\n"
            "\tfully opaque for all palette/pixel entries, and apply RLE encoding.\n"
            "\n"
            "-out_asIs\n"
            "\tSave paletted images as paletted and truecolor images\n"
            "\tas truecolor, without removing/altering anything.\n"
            "\n"
            "-out_truecolor_upsideDown\n"
            "\tConvert paletted images to truecolor, then switch the\n"
            "\tpixel data's row order from top-bottom to bottom-top for all\n"
            "\timages; this option is both for maximum compatibility reasons\n"
            "\tand/or in case you wish to use the converted images to mod\n"
            "\tIronveil, since it only accepts bottom-top TGA images\n"
            "\t(good job, Halvard.)\n"
            "\n"
            "If no option is specified, -out_shrink will be used by default.\n");
}

}  // namespace
}  // namespace pigmentor
