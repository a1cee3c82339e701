// grimkit's choice of image reader: a file that begins with the PNG
// signature is read as PNG, any other as TGA, and a refusal comes back in
// the reader's own words.
#include <gtest/gtest.h>

#include "grimkit/image_read.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ImageRead, ChoosesTheReaderByThePngSignature) {
  // A 1x1 TGA, grey, 8 bits: 18-byte header, one pixel.
  Bytes tga(18, 0);
  tga[2] = 3;
  tga[12] = 1;
  tga[14] = 1;
  tga[16] = 8;
  tga.push_back(0x42);
  struct Case {
    const char* what;
    Bytes file;
    const char* error;  // empty: read
  };
  const Case cases[] = {
      {"a TGA", tga, ""},
      {"too short for a TGA header", Bytes(10, 0), "it is too short for a TGA header"},
      {"the signature alone", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, "it ends before its IEND chunk"},
      {"a signature with one byte changed", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "it is not a TGA image of a known type"},
  };
  for (const Case& c : cases) {
    grimkit::RgbaPixels image;
    std::string error;
    EXPECT_EQ(grimkit::read_image(c.file, image, error), *c.error == '\0') << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  grimkit::RgbaPixels image;
  std::string error;
  ASSERT_TRUE(grimkit::read_image(tga, image, error)) << error;
  EXPECT_EQ(image.rgba, (Bytes{0x42, 0x42, 0x42, 255}));
}

}  // namespace
