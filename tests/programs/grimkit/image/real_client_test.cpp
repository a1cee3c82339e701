// The PNG files of the texture table read by decoders that nobody here
// wrote: Pillow, ImageMagick and pngcheck. They are part of the tests: a
// missing one is a failure, not a skip.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "grimkit/texture_image.h"
#include "test_support.h"
#include "texture_cases.h"

namespace grimkit {
namespace {

// The clients are Debian programs, run by their Linux paths: a POSIX-only case.
#if !defined(_WIN32)

const char* kConvert = "/usr/bin/convert";
const char* kPython = "/usr/bin/python3";
const char* kPngcheck = "/usr/bin/pngcheck";

struct Written {
  std::string file;
  const fixtures::TextureCase* from;
};

std::vector<Written> write_all(const grim::test::TempDir& dir, const std::vector<fixtures::TextureCase>& cases) {
  std::vector<Written> written;
  for (const auto& c : cases) {
    fixtures::Bytes png;
    std::string error;
    EXPECT_TRUE(texture_image_to_png(c.file, c.index, png, error)) << c.name << ": " << error;
    grim::test::write_file(dir / (c.name + ".png"), png);
    written.push_back({c.name + ".png", &c});
  }
  return written;
}

fixtures::Bytes bytes_of(const std::string& text) { return fixtures::Bytes(text.begin(), text.end()); }

// Runs `program` with `arguments(file)` on every PNG of the table; its
// standard output must be the texture's RGBA.
void expect_rgba_from_every_png(const char* program,
                                const std::function<std::vector<std::string>(const std::string&)>& arguments) {
  grim::test::TempDir dir;
  const auto cases = fixtures::texture_cases();
  for (const auto& w : write_all(dir, cases)) {
    const auto r = grim::test::run_program(program, arguments(w.file), dir.path());
    ASSERT_EQ(r.exit_code, 0) << w.file << ": " << r.err;
    EXPECT_EQ(bytes_of(r.out), w.from->shows.rgba) << w.file;
  }
}

TEST(PngRealClient, PillowSeesTheTexture) {
  ASSERT_TRUE(std::filesystem::exists(kPython)) << kPython << " is missing (Debian package python3)";
  ASSERT_EQ(grim::test::run_program(kPython, {"-c", "import PIL"}, ".").exit_code, 0)
      << "Pillow is missing (Debian package python3-pil)";
  expect_rgba_from_every_png(kPython, [](const std::string& file) -> std::vector<std::string> {
    return {"-c",
            "import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
            "sys.stdout.buffer.write(im.convert('RGBA').tobytes())",
            file};
  });
}

TEST(PngRealClient, ImageMagickSeesTheTexture) {
  ASSERT_TRUE(std::filesystem::exists(kConvert)) << kConvert << " is missing (Debian package imagemagick)";
  expect_rgba_from_every_png(kConvert, [](const std::string& file) -> std::vector<std::string> {
    return {file, "-depth", "8", "rgba:-"};
  });
}

TEST(PngRealClient, PngcheckFindsNoFault) {
  ASSERT_TRUE(std::filesystem::exists(kPngcheck)) << kPngcheck << " is missing (Debian package pngcheck)";
  grim::test::TempDir dir;
  const auto cases = fixtures::texture_cases();
  for (const auto& w : write_all(dir, cases)) {
    const auto r = grim::test::run_program(kPngcheck, {"-q", w.file}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << w.file << ": " << r.out << r.err;
    EXPECT_EQ(r.out, "") << w.file;
  }
}

#endif  // !defined(_WIN32)

}  // namespace
}  // namespace grimkit
