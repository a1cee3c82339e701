// The driver's pure parts: option words, the usage text, output names, the
// output file and the refusal to write over the input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "pigmentor/file_sink.h"
#include "pigmentor/platform.h"
#include "test_support.h"
#include "test_util.h"

namespace pigmentor {
namespace {

TEST(ModeOption, OnlyTheOptionWordsInAnyCase) {
  struct Case {
    std::string argument;
    bool supported;
    OutputMode mode;
    std::size_t firstFile;
  };
  const Case cases[] = {
      {"wall.ssh", true, OutputMode::Shrink, 1},
      {"", true, OutputMode::Shrink, 1},
      {"-out_shrink", true, OutputMode::Shrink, 2},
      {"-out_asis", true, OutputMode::AsIs, 2},
      {"-OUT_AsIs", true, OutputMode::AsIs, 2},
      {"-out_asIs", true, OutputMode::AsIs, 2},
      {"-out_TrueColor_UpsideDown", true, OutputMode::TruecolorUpsideDown, 2},
      {"-out_truecolor_upsidedown", true, OutputMode::TruecolorUpsideDown, 2},
      {"-", false, OutputMode::Shrink, 2},
      {"-out_rle", false, OutputMode::Shrink, 2},
      {"-out_asis ", false, OutputMode::Shrink, 2},
      {"-out_shrink" + std::string(300, 'x'), false, OutputMode::Shrink, 2},
  };
  for (const auto& c : cases) {
    const ModeOption option = parse_mode_option(c.argument);
    EXPECT_EQ(option.supported, c.supported) << c.argument;
    if (c.supported) {
      EXPECT_EQ(option.mode, c.mode) << c.argument;
      EXPECT_EQ(option.firstFile, c.firstFile) << c.argument;
    }
  }
}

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

TEST(SameFile, TellsTheVeryFileFromItsName) {
  grim::test::TempDir dir;
  const std::string a = (dir / "a.ssh").string(), b = (dir / "b.ssh").string(), link = (dir / "link").string();
  grim::test::write_file(a, std::string("one"));
  grim::test::write_file(b, std::string("one"));
  ASSERT_EQ(symlink(a.c_str(), link.c_str()), 0);
  EXPECT_TRUE(is_same_file(a, a));
  EXPECT_TRUE(is_same_file(a, (dir.path() / "." / "a.ssh").string()));
  EXPECT_TRUE(is_same_file(a, link));
  EXPECT_FALSE(is_same_file(a, b)) << "same bytes, other file";
  EXPECT_FALSE(is_same_file(a, (dir / "missing").string()));
}

TEST(FileSink, ReportsAFailedWriteAndClose) {
  FileSink full;
  ASSERT_TRUE(full.create("/dev/full"));
  const test::Bytes bytes(100000, 7);  // more than the stream buffers
  full.write(bytes);
  EXPECT_FALSE(full.close());
  EXPECT_EQ(full.error_text(), std::strerror(ENOSPC));

  grim::test::TempDir dir;
  FileSink fine;
  ASSERT_TRUE(fine.create((dir / "x.tga").string()));
  fine.write(bytes);
  EXPECT_TRUE(fine.close());
  EXPECT_EQ(grim::test::read_file(dir / "x.tga"), bytes);

  FileSink refused;
  EXPECT_FALSE(refused.create((dir / "no" / "x.tga").string()));
  EXPECT_EQ(refused.error_text(), std::strerror(ENOENT));
}

TEST(Buffer, SmallAndLargeBlocksHoldEveryByte) {
  // Around the size from which blocks are mapped for huge pages.
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4097}, 2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1,
                           5 * kMiB + 3}) {
    Buffer buffer;
    ASSERT_TRUE(buffer.allocate_zeroed(size)) << size;
    EXPECT_EQ(buffer.size(), size);
    EXPECT_FALSE(buffer.empty());
    const std::span<std::uint8_t> bytes = buffer.span();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<std::ptrdiff_t>(size)) << size;
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xA5});
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xA5), static_cast<std::ptrdiff_t>(size)) << size;
    // A second allocation gives the first block back.
    ASSERT_TRUE(buffer.allocate(size / 2 + 1)) << size;
    EXPECT_EQ(buffer.size(), size / 2 + 1);
    buffer.release();
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.size(), 0u);
  }
}

TEST(UsageText, WordForWord) {
  test::Capture err;
  show_option_help(err.stream());
  EXPECT_EQ(err.text(),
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
