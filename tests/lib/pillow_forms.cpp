/*
 * Runs a Python script that leaves pairs of an encoded picture and its raw pixels in a folder,
 * then decodes each picture with the caller's reader and compares the bytes. The folder is the
 * only link between the two steps, so the script has to run first.
 */
#include "pillow_forms.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace grim::test {

namespace {

const char* kPython = "/usr/bin/python3";

const char* kBase = R"PY(
import sys
from PIL import Image
out = sys.argv[1]
w, h = 13, 7
base = Image.new("RGBA", (w, h))
for y in range(h):
    for x in range(w):
        base.putpixel((x, y), ((x * 19) % 256, (y * 37) % 256, (x * y * 11) % 256, 255 if (x + y) % 3 else (x * 40) % 256))
def save_rgba(name):
    Image.open(f"{out}/{name}.img").convert("RGBA").save(f"{out}/{name}.rgba.png")
    open(f"{out}/{name}.rgba", "wb").write(Image.open(f"{out}/{name}.rgba.png").tobytes())
)PY";

}  // namespace

bool make_pillow_forms(const std::filesystem::path& folder, const std::string& forms) {
  write_file(folder / "make.py", std::string(kBase) + forms);
  const auto made = run_program(kPython, {"make.py", folder.string()}, folder);
  // EXPECT and not ASSERT, which would return without a value and cannot be used in a function
  // that returns bool.
  EXPECT_EQ(made.exit_code, 0) << made.err;
  return made.exit_code == 0;
}

std::size_t check_forms(const std::filesystem::path& folder, const PictureReader& read) {
  // Lets the caller notice a folder without pictures, where the loop would check nothing and still
  // pass.
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".img") continue;
    const std::string name = entry.path().stem().string();
    RgbaPixels image;
    std::string error;
    EXPECT_TRUE(read(read_file(entry.path()), image, error)) << name << ": " << error;
    EXPECT_EQ(image.width, 13u) << name;
    EXPECT_EQ(image.height, 7u) << name;
    EXPECT_TRUE(image.rgba == read_file(folder / (name + ".rgba"))) << name;
    ++count;
  }
  return count;
}

}  // namespace grim::test
