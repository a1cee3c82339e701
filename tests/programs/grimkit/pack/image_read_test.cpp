// The image readers against files that programs nobody here wrote make:
// Pillow and ImageMagick write an image in every PNG colour type and bit
// depth (interlaced too) and in the TGA forms, Pillow gives the RGBA pixels
// each must read as, and our readers must give exactly those.
#include <gtest/gtest.h>

#include <filesystem>

#include "grimkit/image_read.h"
#include "test_support.h"

namespace {

#if !defined(_WIN32)

namespace fs = std::filesystem;

// Writes NAME.img and NAME.rgba (Pillow's RGBA of the file) for each form.
const char* kPython = "/usr/bin/python3";

const char* kMaker = R"PY(
import sys
from PIL import Image
out = sys.argv[1]
w, h = 13, 7
base = Image.new("RGBA", (w, h))
for y in range(h):
    for x in range(w):
        base.putpixel((x, y), ((x * 19) % 256, (y * 37) % 256, (x * y * 11) % 256, 255 if (x + y) % 3 else (x * 40) % 256))
forms = {
    "png_1bit": base.convert("1"),
    "png_grey": base.convert("L"),
    "png_grey_alpha": base.convert("LA"),
    "png_rgb": base.convert("RGB"),
    "png_rgba": base,
    "png_palette": base.convert("RGB").quantize(16),
    "png_palette_big": base.convert("RGB").quantize(200),
}
pal = base.convert("RGB").quantize(8)
pal.info["transparency"] = 3
forms["png_palette_alpha"] = pal
for name, im in forms.items():
    im.save(f"{out}/{name}.img", "PNG")
    Image.open(f"{out}/{name}.img").convert("RGBA").save(f"{out}/{name}.rgba.png")
for name, im, rle in [("tga_rgb", base.convert("RGB"), False), ("tga_rgba_rle", base, True),
                      ("tga_grey", base.convert("L"), False), ("tga_palette_rle", base.convert("RGB").quantize(16), True)]:
    im.save(f"{out}/{name}.img", "TGA", compression="tga_rle" if rle else None)
    Image.open(f"{out}/{name}.img").convert("RGBA").save(f"{out}/{name}.rgba.png")
for name in list(forms) + ["tga_rgb", "tga_rgba_rle", "tga_grey", "tga_palette_rle"]:
    open(f"{out}/{name}.rgba", "wb").write(Image.open(f"{out}/{name}.rgba.png").tobytes())
)PY";

TEST(ImageRead, ReadsEveryFormThatOtherProgramsWrite) {
  grim::test::TempDir dir;
  grim::test::write_file(dir / "make.py", std::string(kMaker));
  auto made = grim::test::run_program(kPython, {"make.py", dir.path().string()}, dir.path());
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // ImageMagick's forms: interlaced, and 16 bits a sample in colour.
  struct Form {
    std::string from, name;
    std::vector<std::string> options;
    std::string format;  // ImageMagick's name for the PNG form it must write
  };
  for (const auto& [from, name, options, format] : std::vector<Form>{
           {"png_rgba", "png_interlaced", {"-interlace", "PNG"}, "PNG32:"},
           {"png_rgba", "png_rgba16", {}, "PNG64:"},
           {"png_grey", "png_grey16", {"-define", "png:bit-depth=16", "-define", "png:color-type=0"}, "PNG:"}}) {
    std::vector<std::string> args = {(dir / (from + ".img")).string()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(format + (dir / (name + ".img")).string());
    ASSERT_EQ(grim::test::run_program("/usr/bin/convert", args, dir.path()).exit_code, 0);
    fs::copy_file(dir / (from + ".rgba"), dir / (name + ".rgba"));
  }
  std::size_t read = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().extension() != ".img") continue;
    const std::string name = entry.path().stem().string();
    grimkit::RgbaPixels image;
    std::string error;
    ASSERT_TRUE(grimkit::read_image(grim::test::read_file(entry.path()), image, error)) << name << ": " << error;
    EXPECT_EQ(image.width, 13u) << name;
    EXPECT_EQ(image.height, 7u) << name;
    EXPECT_TRUE(image.rgba == grim::test::read_file(dir / (name + ".rgba"))) << name;
    ++read;
  }
  EXPECT_EQ(read, 15u);
}

#endif

TEST(ImageRead, RefusesDamagedFiles) {
  // A 1x1 grey PNG, then damaged in one place at a time.
  const std::vector<std::uint8_t> good = {
      0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 0,
      0, 0, 0, 0x3A, 0x7E, 0x9B, 0x55, 0, 0, 0, 10, 'I', 'D', 'A', 'T', 0x78, 0x9C, 0x63, 0x60, 0, 0, 0, 2, 0,
      1, 0x48, 0xAF, 0xA4, 0x71, 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  grimkit::RgbaPixels image;
  std::string error;
  ASSERT_TRUE(grimkit::read_png(good, image, error)) << error;
  EXPECT_EQ(image.rgba, (std::vector<std::uint8_t>{0, 0, 0, 255}));
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
    const char* error;
  };
  const Case cases[] = {
      {"signature", 1, 'X', "it is not a PNG file"},
      {"a CRC", 30, 0, "a chunk fails its CRC check"},
      {"a length", 11, 200, "a chunk reaches past the end of the file"},
  };
  for (const Case& c : cases) {
    auto bad = good;
    bad[c.at] = c.value;
    EXPECT_FALSE(grimkit::read_png(bad, image, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  const auto cut = std::span<const std::uint8_t>(good).first(good.size() - 12);
  EXPECT_FALSE(grimkit::read_png(cut, image, error));
  EXPECT_EQ(error, "it ends before its IEND chunk");
  const std::vector<std::uint8_t> short_tga(10, 0);
  EXPECT_FALSE(grimkit::read_image(short_tga, image, error));
  EXPECT_EQ(error, "it is too short for a TGA header");
}

}  // namespace
