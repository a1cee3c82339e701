// pack --deep as a modder runs it, on the disk: the game archive taken apart
// with extract --deep (pictures as PNG or TGA, sounds as WAV or .vag) packs
// back into the archive byte for byte on one thread and on sixteen; without
// --deep the same folder is refused, with nothing written; and the pack of a
// game whose plain files outweigh its textures holds no more than the
// original and a little besides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

// The peak test measures the program as it runs for users: not under a
// sanitizer, whose shadow memory would count.
#if defined(__SANITIZE_ADDRESS__)
#define GRIM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRIM_SANITIZED 1
#endif
#endif

#if !defined(_WIN32)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

#if !defined(_WIN32) && !defined(GRIM_SANITIZED)
// The peak resident memory in bytes of one run of grimkit with `args` (its
// output thrown away), or 0 when it did not end with status 0.
std::uint64_t peak_of(const std::vector<std::string>& args) {
  std::vector<std::string> words = {GRIM_PROGRAM_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return 0;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return std::uint64_t(usage.ru_maxrss) * 1024;  // kibibytes on Linux
}

// Writes `size` bytes of filler that no compressor shrinks, a piece at a
// time: the test's own peak counts in the child's (spawning shares it).
void write_noise(const fs::path& path, std::size_t size, std::uint32_t seed) {
  std::ofstream file(path, std::ios::binary);
  std::vector<char> piece(1u << 20);
  for (std::size_t done = 0; done < size; done += piece.size()) {
    for (char& byte : piece) {
      seed = seed * 1664525u + 1013904223u;
      byte = static_cast<char>(seed >> 24);
    }
    file.write(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), size - done)));
  }
  ASSERT_TRUE(file.flush()) << path;
}

// Whether two files hold the same bytes, read a piece at a time.
bool same_files(const fs::path& a, const fs::path& b) {
  if (fs::file_size(a) != fs::file_size(b)) return false;
  std::ifstream one(a, std::ios::binary), other(b, std::ios::binary);
  std::vector<char> x(1u << 20), y(1u << 20);
  while (one && other) {
    one.read(x.data(), static_cast<std::streamsize>(x.size()));
    other.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (one.gcount() != other.gcount() || !std::equal(x.begin(), x.begin() + one.gcount(), y.begin())) return false;
  }
  return one.eof() && other.eof();
}

// The tree is read by its names and each plain file when it is stored: the
// peak stays within the original's size and 64 MiB, where a tree read whole
// would hold its 96 MiB of plain files beside the original.
TEST(DeepPackProgram, APackHoldsTheOriginalAndLittleMore) {
  grim::test::TempDir dir;
  grim::test::write_file(dir / "SMALL.LNK", grimkit::fixtures::game_archive());
  ASSERT_EQ(grimkit({"x", "-q", "-C", "raw", "SMALL.LNK"}, dir.path()).exit_code, 0);
  for (std::uint32_t k = 0; k < 8; ++k)
    write_noise(dir / "raw" / "SMALL" / ("big" + std::to_string(k) + ".bin"), 12u << 20, k);
  ASSERT_EQ(grimkit({"pack", "raw/SMALL", "-o", "GAME.LNK", "--store"}, dir.path()).exit_code, 0);
  ASSERT_EQ(grimkit({"x", "--deep", "-q", "-C", "out", "GAME.LNK"}, dir.path()).exit_code, 0);
  const std::string root = dir.path().string();
  for (const std::string jobs : {"1", "16"}) {
    SCOPED_TRACE("-j " + jobs);
    const std::uint64_t peak = peak_of(
        {"pack", root + "/out/GAME", "-o", root + "/again.LNK", "--like", root + "/GAME.LNK", "--deep", "-j", jobs});
    ASSERT_NE(peak, 0u) << "the pack failed";
    const std::uint64_t original = fs::file_size(dir / "GAME.LNK");
    EXPECT_LE(peak, original + (std::uint64_t{64} << 20)) << "original " << original;
    EXPECT_TRUE(same_files(dir / "again.LNK", dir / "GAME.LNK"));
  }
}
#endif

}  // namespace
