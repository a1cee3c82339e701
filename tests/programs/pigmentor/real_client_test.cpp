// Our TGA files read back by readers that nobody here wrote: every mode,
// every pixel type, compared with the picture the texture was made from.
#include <gtest/gtest.h>

#include <filesystem>

#include "tga_decode.h"
#include "test_support.h"
#include "test_util.h"

namespace pigmentor {
namespace {

// The clients are Debian programs, run by their Linux paths: a POSIX-only case.
#if !defined(_WIN32)

using fixtures::Picture;
using test::Bytes;

const char* kConvert = "/usr/bin/convert";
const char* kPython = "/usr/bin/python3";

struct Texture {
  const char* name;
  fixtures::SshFile file;
  Picture shows;  // what a reader must see
};

Picture opaque(Picture p) {
  for (std::size_t k = 3; k < p.rgba.size(); k += 4) p.rgba[k] = 0xFF;
  return p;
}

std::vector<Texture> textures() {
  const Picture painted = fixtures::painted_picture(40, 30, 5, true);
  Picture four = fixtures::f_picture(21, 13, {0xE0, 0x30, 0x10, 0xFF}, {0x20, 0x40, 0xD0, 0xFF});
  for (int x = 0; x < four.width; ++x) four.set(x, four.height - 1, {0x10, 0xA0, 0x10, 0xFF});
  const Picture eight = fixtures::quantise_332(painted);
  return {
      {"4bit", fixtures::ssh_4bit(four), four},
      {"4bit_translucent", fixtures::ssh_4bit(fixtures::f_picture(9, 7, {0xFF, 0, 0, 0xFF}, {0, 0, 0xFF, 0x80})),
       fixtures::f_picture(9, 7, {0xFF, 0, 0, 0xFF}, {0, 0, 0xFF, 0x80})},
      {"8bit", fixtures::ssh_8bit(eight), eight},
      {"8bit_opaque", fixtures::ssh_8bit(opaque(eight)), opaque(eight)},
      {"24bit", fixtures::ssh_24bit(painted), opaque(painted)},
      {"32bit", fixtures::ssh_32bit(painted), painted},
      {"32bit_opaque", fixtures::ssh_32bit(opaque(painted)), opaque(painted)},
      // Wide flat rows: run packets that go on into the next row.
      {"24bit_letter", fixtures::ssh_24bit(fixtures::f_picture(30, 20)), fixtures::f_picture(30, 20)},
  };
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct Written {
  std::string name;
  Bytes tga;
  const Picture* shows;
};

std::vector<Written> write_all(const grim::test::TempDir& dir, const std::vector<Texture>& list) {
  std::vector<Written> written;
  for (const auto& t : list) {
    for (OutputMode mode : {OutputMode::Shrink, OutputMode::AsIs, OutputMode::TruecolorUpsideDown}) {
      const std::string name = std::string(t.name) + "_mode" + std::to_string(static_cast<int>(mode)) + ".tga";
      const Bytes tga = test::convert(fixtures::make_ssh(t.file), mode);
      grim::test::write_file(dir / name, tga);
      written.push_back({name, tga, &t.shows});
    }
  }
  return written;
}

TEST(RealClient, ImageMagickSeesThePictureInEveryMode) {
  if (!std::filesystem::exists(kConvert)) GTEST_SKIP() << kConvert << " is not installed";
  grim::test::TempDir dir;
  const auto list = textures();
  bool someRunCrossesARow = false;
  for (const auto& w : write_all(dir, list)) {
    const auto r = grim::test::run_program(kConvert, {w.name, "-auto-orient", "rgba:-"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << w.name << ": " << r.err;
    EXPECT_EQ(bytes_of(r.out), w.shows->rgba) << w.name;
    someRunCrossesARow = someRunCrossesARow || fixtures::decode_tga(w.tga).packetCrossesRow;
  }
  EXPECT_TRUE(someRunCrossesARow) << "no fixture shows a run packet that crosses a row end";
}

TEST(RealClient, PillowSeesThePictureWhereItCanRead) {
  if (!std::filesystem::exists(kPython) ||
      grim::test::run_program(kPython, {"-c", "import PIL"}, ".").exit_code != 0)
    GTEST_SKIP() << "Pillow for " << kPython << " is not installed";
  grim::test::TempDir dir;
  const auto list = textures();
  int read = 0;
  for (const auto& w : write_all(dir, list)) {
    // Pillow 9.4 applies no colour map of 32-bit entries and refuses a run
    // packet that goes on past the end of a row.
    const auto decoded = fixtures::decode_tga(w.tga);
    ASSERT_TRUE(decoded.ok) << w.name;
    const bool map32 = w.tga[1] == 1 && w.tga[7] == 32;
    if (map32 || decoded.packetCrossesRow) continue;
    const auto r = grim::test::run_program(
        kPython,
        {"-c", "import sys; from PIL import Image; sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGBA').tobytes())",
         w.name},
        dir.path());
    ASSERT_EQ(r.exit_code, 0) << w.name << ": " << r.err;
    EXPECT_EQ(bytes_of(r.out), w.shows->rgba) << w.name;
    ++read;
  }
  EXPECT_GE(read, 12) << "too few files left for Pillow to read";
}

#endif  // !defined(_WIN32)

}  // namespace
}  // namespace pigmentor
