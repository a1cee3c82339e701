// pack --deep as a modder runs it, on the disk: the game archive taken apart
// with extract --deep (pictures as PNG or TGA, sounds as WAV or .vag) packs
// back into the archive byte for byte on one thread and on sixteen; without
// --deep the same folder is refused, with nothing written.
#include <gtest/gtest.h>

#include <filesystem>

#include "game_archive.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

grim::test::RunResult grimkit(const std::vector<std::string>& args, const fs::path& cwd) {
  return grim::test::run_program(GRIM_PROGRAM_PATH, args, cwd);
}

TEST(DeepPackProgram, AGameExtractedDeepPacksBackByteForByte) {
  grim::test::TempDir dir;
  const grim::test::Bytes game = grimkit::fixtures::game_archive();
  grim::test::write_file(dir / "GAME.LNK", game);
  for (const std::vector<std::string>& form :
       std::vector<std::vector<std::string>>{{}, {"--image", "tga", "--sound", "vag"}}) {
    SCOPED_TRACE(form.empty() ? "png wav" : "tga vag");
    fs::remove_all(dir / "out");
    std::vector<std::string> args = {"x", "--deep", "-q", "-C", "out"};
    args.insert(args.end(), form.begin(), form.end());
    args.push_back("GAME.LNK");
    const auto extracted = grimkit(args, dir.path());
    ASSERT_EQ(extracted.exit_code, 0) << extracted.err;
    ASSERT_FALSE(fs::exists(dir / "out" / "GAME" / "tex" / "t8.ssh"));
    for (const std::string jobs : {"1", "16"}) {
      SCOPED_TRACE("-j " + jobs);
      const auto packed =
          grimkit({"pack", "out/GAME", "-o", "again.LNK", "--like", "GAME.LNK", "--deep", "-j", jobs}, dir.path());
      ASSERT_EQ(packed.exit_code, 0) << packed.err;
      EXPECT_EQ(packed.err, "");
      EXPECT_EQ(packed.out, "");
      EXPECT_TRUE(grim::test::read_file(dir / "again.LNK") == game);
      fs::remove(dir / "again.LNK");
    }
    const auto refused = grimkit({"pack", "out/GAME", "-o", "lost.LNK", "--like", "GAME.LNK"}, dir.path());
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, std::string("grimkit: out/GAME/logo.") + (form.empty() ? "png" : "tga") +
                               ": it stands for the texture logo.ssh of GAME.LNK, which the folder lacks; add "
                               "--deep to pack it back into that entry\n");
    EXPECT_FALSE(fs::exists(dir / "lost.LNK"));
  }
}

}  // namespace
