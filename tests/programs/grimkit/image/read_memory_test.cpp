// How much memory grimkit's picture reader takes for a file whose header
// declares far more pixels than the texture image it is read for: refused
// by its header, before the pixels. Every allocation of this test binary is
// counted (counting_new.h).
#include <gtest/gtest.h>

#include "counting_new.h"
#include "grimkit/image_read.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using grim::test::largest_refused;
using grim::test::Peak;

// The way pack reads a picture for a texture image of 8 x 8.
TEST(ReadMemory, APictureForATextureImageIsRefusedByItsHeader) {
  SKIP_UNLESS_COUNTING();
  struct Case {
    const char* what;
    Bytes file;
  };
  for (const Case& c : {Case{"PNG", grim::test::huge_png()}, Case{"TGA", grim::test::huge_tga()}}) {
    grimkit::RgbaPixels image;
    std::string error;
    const Peak peak;
    EXPECT_FALSE(grimkit::read_image(c.file, grimkit::PictureTarget{3, 8, 8}, image, error)) << c.what;
    EXPECT_EQ(error, "the picture is 16384x16384, image 3 of the texture is 8x8") << c.what;
    EXPECT_EQ(largest_refused(), 0u) << c.what << ": a request of " << largest_refused() << " bytes";
    EXPECT_LT(peak.taken(), std::size_t{64} << 10) << c.what;
  }
}

}  // namespace
