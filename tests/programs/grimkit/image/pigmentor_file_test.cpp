// The as-is TGA of image 0 is, byte for byte, the file that the Pigmentor
// program writes with -out_asIs.
#include <gtest/gtest.h>

#include "grimkit/texture_image.h"
#include "test_support.h"
#include "texture_cases.h"

namespace grimkit {
namespace {

TEST(TgaOfImageZero, IsPigmentorsAsIsFile) {
  grim::test::TempDir dir;
  std::vector<std::string> args = {"-out_asIs"};
  std::vector<const fixtures::TextureCase*> firsts;
  const auto cases = fixtures::texture_cases();
  for (const auto& c : cases) {
    if (c.index != 0) continue;
    grim::test::write_file(dir / (c.name + ".ssh"), c.file);
    args.push_back(c.name + ".ssh");
    firsts.push_back(&c);
  }
  const auto r = grim::test::run_program(GRIM_PROGRAM_PATH, args, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const auto* c : firsts) {
    fixtures::Bytes tga;
    std::string error;
    ASSERT_TRUE(texture_image_to_tga(c->file, 0, tga, error)) << c->name << ": " << error;
    EXPECT_EQ(tga, grim::test::read_file(dir / (c->name + ".tga"))) << c->name;
  }
}

}  // namespace
}  // namespace grimkit
