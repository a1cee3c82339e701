// The driver's pure parts: option words, the usage text, output names and
// places, the output file through a real tree and the refusal to write over
// an input.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>

#include <csignal>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/output_tree.h"
#include "pigmentor/tree_file_sink.h"
#include "test_support.h"
#include "test_util.h"

namespace pigmentor {
namespace {

// An argument that does not begin with "-" is already the first file, so the mode is the default
// and files start at index 0; an option word moves them to 1. The word must match as a whole apart
// from its case: a trailing space or 300 further letters make it unsupported.
TEST(ModeOption, OnlyTheOptionWordsInAnyCase) {
  struct Case {
    std::string argument;
    bool supported;
    OutputMode mode;
    std::size_t firstFile;
  };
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
    // For an unsupported word the mode and index in the table are not compared.
    if (c.supported) {
      EXPECT_EQ(option.mode, c.mode) << c.argument;
      EXPECT_EQ(option.firstFile, c.firstFile) << c.argument;
    }
  }
}

// Only a dot in the last component starts an extension: "dir.x/wall" gains ".tga", while "a.b.ssh"
// loses just its last part. A name that is all extension, such as "a/.b", becomes "a/.tga". Both
// slashes end a component here on every platform, unlike in tga_output_place below.
TEST(OutputName, ReplacesTheExtensionOfTheLastComponent) {
  const std::pair<std::string, std::string> cases[] = {
      {"wall.ssh", "wall.tga"},       {"tex\\wall.SSH", "tex\\wall.tga"}, {"a.b.ssh", "a.b.tga"},
      {"wall", "wall.tga"},           {"x", "x.tga"},                     {"wall.", "wall.tga"},
      {".ssh", ".tga"},               {"dir.x/wall", "dir.x/wall.tga"},   {"dir.x\\wall", "dir.x\\wall.tga"},
      {"D:wall", "D:wall.tga"},       {"a/.b", "a/.tga"},                 {"", ".tga"},
      {"wall.tga", "wall.tga"},       {std::string(300, 'n') + ".ssh", std::string(300, 'n') + ".tga"},
  };
  for (const auto& [input, output] : cases) EXPECT_EQ(tga_output_path(input), output) << input;
}

// The folder is the input up to and including its last separator, with "." added: "tex/wall.SSH"
// gives "tex/" and so "tex/.", and a bare name gives ".". Nothing is normalised, so "a//b/" keeps
// its double slash. With the final "/." a folder named through a link, like "link/", stands for
// the folder behind the link.
TEST(OutputName, TheInputsFolderAsTheUserNamedItIsTheRoot) {
  struct Case {
    std::string input;
    std::string folder;
    std::string name;
  };
  const Case cases[] = {
      {"wall.ssh", ".", "wall.tga"},
      {"tex/wall.SSH", "tex/.", "wall.tga"},
      {"/abs/dir.x/wall", "/abs/dir.x/.", "wall.tga"},
      {"/wall.ssh", "/.", "wall.tga"},
      {"a//b/.ssh", "a//b/.", ".tga"},
      {"link/", "link/.", ".tga"},
#if defined(_WIN32)
      {"tex\\wall.SSH", "tex\\.", "wall.tga"},
      {"a/b\\c.ssh", "a/b\\.", "c.tga"},
      {"D:wall", "D:.", "wall.tga"},
      {"D:\\t\\wall.ssh", "D:\\t\\.", "wall.tga"},
#else
      {"tex\\wall.SSH", ".", "tex\\wall.tga"},  // "\\" is a plain character here
      {"D:wall", ".", "D:wall.tga"},
#endif
  };
  for (const auto& c : cases) {
    const OutputPlace place = tga_output_place(c.input);
    EXPECT_EQ(place.folder, c.folder) << c.input;
    EXPECT_EQ(place.name, c.name) << c.input;
  }
}

// Neither the text of a path nor the bytes of a file decide: a and b have equal contents but
// differ, while a detour through "." leads to the same file. A path that does not exist gives
// false, not an error.
TEST(SameFile, TellsTheVeryFileFromItsName) {
  grim::test::TempDir dir;
  const std::string a = (dir / "a.ssh").string(), b = (dir / "b.ssh").string();
  grim::test::write_file(a, std::string("one"));
  grim::test::write_file(b, std::string("one"));
  EXPECT_TRUE(is_same_file(a, a));
  EXPECT_TRUE(is_same_file(a, (dir.path() / "." / "a.ssh").string()));
  EXPECT_FALSE(is_same_file(a, b)) << "same bytes, other file";
  EXPECT_FALSE(is_same_file(a, (dir / "missing").string()));
  std::filesystem::create_hard_link(a, dir / "hard");
  EXPECT_TRUE(is_same_file(a, (dir / "hard").string())) << "a hard link is the same file";
#if !defined(_WIN32)  // symbolic links need privileges on Windows
  const std::string link = (dir / "link").string();
  std::filesystem::create_symlink(a, link);
  EXPECT_TRUE(is_same_file(a, link));
#endif
}

TEST(InputIdentities, EveryFileNamedAndEveryLinkAmongTheNames) {
  grim::test::TempDir dir;
  grim::test::write_file(dir / "a.ssh", std::string("a"));
  grim::test::write_file(dir / "b.ssh", std::string("b"));
  grim::test::write_file(dir / "other", std::string("c"));
  // The missing name stands between two real ones to show that it is passed over and that the
  // names after it are still identified.
  const std::vector<std::string> names = {(dir / "a.ssh").string(), (dir / "missing").string(),
                                          (dir / "b.ssh").string()};
  const grim::InputFiles inputs = grim::identify_inputs(names);
  grim::FileIdentity identity;
  for (const char* name : {"a.ssh", "b.ssh"}) {
    ASSERT_TRUE(grim::identity_of_file((dir / name).string().c_str(), identity));
    EXPECT_TRUE(inputs.contains(identity)) << name;
  }
  // From here identity holds the file "other". The check behind the link further down relies on
  // that value, so nothing may overwrite it in between.
  ASSERT_TRUE(grim::identity_of_file((dir / "other").string().c_str(), identity));
  EXPECT_FALSE(inputs.contains(identity)) << "a file that no argument names";
  EXPECT_TRUE(grim::identify_inputs({}).empty());
#if !defined(_WIN32)  // symbolic links need privileges on Windows
  // A link named on the command line: both the file it leads to and the
  // link itself, which an output must not replace before it is read.
  std::filesystem::create_symlink(dir / "other", dir / "link.tga");
  const std::vector<std::string> linked = {(dir / "link.tga").string()};
  const grim::InputFiles viaLink = grim::identify_inputs(linked);
  EXPECT_TRUE(viaLink.contains(identity)) << "the file behind the link";
  // identity_of_name gives the link itself where identity_of_file gave the file behind it, so this
  // second lookup replaces the value used above.
  ASSERT_TRUE(grim::identity_of_name((dir / "link.tga").string().c_str(), identity));
  EXPECT_TRUE(viaLink.contains(identity)) << "the link itself";
#endif
}

// The writers' sink onto the open file of a tree on disk.
struct DiskFile {
  grim::DiskTree tree;
  std::string error;
  explicit DiskFile(const grim::test::TempDir& dir, const grim::InputFiles* inputs = nullptr) {
    // ASSERT_TRUE returns from its function, which a constructor does not allow, so a tree that
    // fails to open is reported here but does not stop the test.
    EXPECT_TRUE(tree.open(dir.path().string(), false, inputs, error)) << error;
  }
  // Closes the open file: false, with its text in `error`, when it or a write failed.
  bool close(const TreeFileSink& sink) {
    // The tree's file is closed even after a failed write, which leaves the tree ready for the
    // next one. The sink's text then replaces that of the close, since the write failed first and
    // names the cause.
    const bool closed = tree.close_file(error);
    if (sink.failed()) error = sink.error();
    return closed && !sink.failed();
  }
};

#if !defined(_WIN32)  // file size limits are a POSIX facility
// Writes past `bytes` fail with EFBIG ("File too large") while it lives, as
// on a disk that is full; the signal that the limit would raise is ignored.
class FileSizeLimit {
 public:
  // The limit holds for the whole process, so any file written while the object lives is subject
  // to it.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // This comes before the limit is set, because the default action of SIGXFSZ ends the process.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. A process without privileges cannot raise its hard limit
    // again, and the destructor could then not restore the old state.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit goes first, in reverse order of the constructor, so that the signal is still
    // ignored for as long as the low limit applies.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  // A copy would restore the limit and the handler when it is destroyed, while the first object
  // still counts on them.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST(TreeFileSink, ReportsAFailedWriteAndClose) {
  grim::test::TempDir dir;
  const test::Bytes bytes(100000, 7);  // more than the stream buffers
  {
    // Declared before disk, the limit is destroyed after it, so bytes that are still buffered when
    // the file closes meet the limit too.
    FileSizeLimit limit(1000);
    DiskFile disk(dir);
    ASSERT_TRUE(disk.tree.create_file("full.tga", disk.error));
    TreeFileSink full(disk.tree);
    full.write(bytes);
    full.write(bytes);  // skipped: the first failure is kept
    EXPECT_FALSE(disk.close(full));
    EXPECT_EQ(disk.error, std::strerror(EFBIG));
  }
  EXPECT_LE(std::filesystem::file_size(dir / "full.tga"), 1000u);

  // A second tree on the same folder, now without the limit, shows that the same bytes are written
  // in full.
  DiskFile disk(dir);
  ASSERT_TRUE(disk.tree.create_file("x.tga", disk.error));
  TreeFileSink fine(disk.tree);
  fine.write(bytes);
  EXPECT_TRUE(disk.close(fine));
  EXPECT_EQ(fine.error(), "");
  EXPECT_EQ(grim::test::read_file(dir / "x.tga"), bytes);

  // create_file does not make the folder "no", so the system's own error text comes back.
  EXPECT_FALSE(disk.tree.create_file("no/x.tga", disk.error));
  EXPECT_EQ(disk.error, std::strerror(ENOENT));
  // The tree serves the next file after a failure.
  ASSERT_TRUE(disk.tree.create_file("y.tga", disk.error));
  // Each file gets a new sink, since a sink keeps its first failure.
  TreeFileSink next(disk.tree);
  next.write(bytes);
  EXPECT_TRUE(disk.close(next));
  EXPECT_EQ(grim::test::read_file(dir / "y.tga"), bytes);
}
#endif

// Protection goes by the identity of the file, not by its name: only input.tga is added to the
// inputs, yet hard.tga is refused as well because it is the same file. old.tga exists too but is
// no input, so it may be replaced.
TEST(TreeFileSink, RefusesAProtectedInputAndReplacesAnythingElse) {
  grim::test::TempDir dir;
  grim::test::write_file(dir / "input.tga", std::string("texture"));
  grim::test::write_file(dir / "old.tga", std::string("an earlier run"));
  std::filesystem::create_hard_link(dir / "input.tga", dir / "hard.tga");
  grim::FileIdentity identity;
  ASSERT_TRUE(grim::identity_of_file((dir / "input.tga").string().c_str(), identity));
  grim::InputFiles inputs;
  inputs.add(identity);
  DiskFile disk(dir, &inputs);
  for (const char* name : {"input.tga", "hard.tga"}) {
    EXPECT_FALSE(disk.tree.create_file(name, disk.error)) << name;
    EXPECT_EQ(disk.error, grim::kInputRefusalText) << name;
  }
  // The seven bytes spell "texture", so the refused attempts neither emptied nor changed the
  // input.
  EXPECT_EQ(grim::test::read_file(dir / "input.tga"), test::hex("74 65 78 74 75 72 65"));
  ASSERT_TRUE(disk.tree.create_file("old.tga", disk.error));
  TreeFileSink sink(disk.tree);
  sink.write(test::hex("01 02"));
  EXPECT_TRUE(disk.close(sink));
  EXPECT_EQ(grim::test::read_file(dir / "old.tga"), test::hex("01 02"));
  // Without a list of inputs the hard link may be taken as an output name. Nothing is written
  // before the close, so hard.tga ends up empty, while input.tga keeps its seven bytes because the
  // name now belongs to a new file.
  DiskFile unprotected(dir);
  ASSERT_TRUE(unprotected.tree.create_file("hard.tga", unprotected.error)) << "no longer protected";
  EXPECT_TRUE(unprotected.tree.close_file(unprotected.error));
  EXPECT_EQ(grim::test::read_file(dir / "input.tga"), test::hex("74 65 78 74 75 72 65"))
      << "the hard link is replaced, not written through";
  EXPECT_EQ(grim::test::read_file(dir / "hard.tga"), test::Bytes{});
}

TEST(Buffer, SmallAndLargeBlocksHoldEveryByte) {
  // Around the size from which blocks are mapped for huge pages.
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // The sizes lie one byte below, at and above 2 MiB, with small and odd ones around them, so both
  // kinds of block and sizes that are no multiple of a page are covered.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4097}, 2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1,
                           5 * kMiB + 3}) {
    grim::ByteBuffer buffer;
    ASSERT_TRUE(buffer.allocate_zeroed(size)) << size;
    EXPECT_EQ(buffer.size(), size);
    // This holds for size 0 as well: empty() tells whether a block is held, not whether it has
    // bytes, and turns true only after release().
    EXPECT_FALSE(buffer.empty());
    const std::span<std::uint8_t> bytes = buffer.span();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<std::ptrdiff_t>(size)) << size;
    // Filling with a value other than zero and counting it again shows that the block can be
    // written to its last byte.
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xA5});
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xA5), static_cast<std::ptrdiff_t>(size)) << size;
    // A second allocation gives the first block back.
    ASSERT_TRUE(buffer.allocate(size / 2 + 1)) << size;
    // Half the size plus one is never 0. From 2 MiB it gives 1 MiB + 1, which falls below the
    // mapping size, while 5 MiB + 3 stays above it, so a mapped block is followed by either kind.
    EXPECT_EQ(buffer.size(), size / 2 + 1);
    buffer.release();
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.size(), 0u);
  }
}

TEST(UsageText, WordForWord) {
  grim::CapturedConsole console;
  show_option_help(console);
  // The usage text goes to the error stream alone, which leaves standard output empty for whoever
  // reads it.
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
