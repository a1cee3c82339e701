// grimkit pack reads a folder of a few thousand files while another thread
// swaps files and folders of it for links to a folder outside that holds
// files of the same names and sizes filled with marker bytes, and swaps them
// back. Whatever a run says, no marker byte may reach an archive: a run
// either packs the tree's own bytes (status 0) or notices a swap and stops
// with status 1 and a message naming what it met, writing nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using grim::test::Bytes;
using grim::test::RunResult;
using grim::test::TempDir;

constexpr int kFolders = 6;
constexpr int kFilesPerFolder = 500;
constexpr std::size_t kFileSize = 48;
const std::string kMarker = "MARKER-FROM-OUTSIDE";
// Bounds of the whole test: so many rounds at most, and no new round once
// this much time has gone.
constexpr int kMaxRounds = 40;
constexpr auto kTimeBudget = std::chrono::seconds(8);

std::string folder_name(int folder) { return "d" + std::to_string(folder); }
std::string file_name(int file) { return "f" + std::to_string(file); }

// `text` repeated to kFileSize bytes.
std::string filled(const std::string& text) {
  std::string bytes;
  while (bytes.size() < kFileSize) bytes += text;
  bytes.resize(kFileSize);
  return bytes;
}

// tree/dK/fN with the tree's own bytes, and outside/dK/fN, the same names
// and sizes, with the marker.
void make_trees(const fs::path& dir) {
  fs::create_directories(dir / "links");
  for (int folder = 0; folder < kFolders; ++folder) {
    fs::create_directories(dir / "tree" / folder_name(folder));
    fs::create_directories(dir / "outside" / folder_name(folder));
    for (int file = 0; file < kFilesPerFolder; ++file) {
      const std::string name = folder_name(folder) + "/" + file_name(file);
      grim::test::write_file(dir / "tree" / name, filled("entry " + name + " "));
      grim::test::write_file(dir / "outside" / name, filled(kMarker));
    }
  }
}

// Swaps a file or a folder of tree/ with a link to its counterpart in
// outside/ (renameat2 RENAME_EXCHANGE with a link made in links/, so the
// name always bears one of the two), waits a moment, and swaps it back,
// until `done`; between two swaps it rests up to `rest`, so that some runs
// meet no swap at all. Returns how many swaps took place.
int swap_until_done(const fs::path& dir, unsigned seed, std::chrono::microseconds rest, const std::atomic<bool>& done) {
  std::mt19937 pick(seed);
  const fs::path link = dir / "links" / "swap-link";
  int swaps = 0;
  while (!done) {
    const int folder = static_cast<int>(pick() % kFolders);
    const bool whole_folder = pick() % 4 == 0;
    const std::string relative =
        whole_folder ? folder_name(folder) : folder_name(folder) + "/" + file_name(static_cast<int>(pick() % kFilesPerFolder));
    const fs::path target = dir / "tree" / relative;
    ::unlink(link.c_str());
    if (::symlink((dir / "outside" / relative).c_str(), link.c_str()) != 0) continue;
    if (::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) {
      ++swaps;
      std::this_thread::sleep_for(std::chrono::microseconds(300 + pick() % 700));
      ::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    }
    ::unlink(link.c_str());
    if (rest.count() > 0) std::this_thread::sleep_for(std::chrono::microseconds(pick() % rest.count()));
  }
  return swaps;
}

bool holds_marker(const Bytes& bytes) {
  return std::search(bytes.begin(), bytes.end(), kMarker.begin(), kMarker.end()) != bytes.end();
}

TEST(InputRace, NoByteFromOutsideTheTreeReachesAnArchive) {
  TempDir dir;
  make_trees(dir.path());
  const auto start = std::chrono::steady_clock::now();
  int rounds = 0;
  int swaps = 0;
  int noticed = 0;  // runs that stopped at a swap
  int packed = 0;   // runs that packed the tree
  for (; rounds < kMaxRounds && std::chrono::steady_clock::now() - start < kTimeBudget; ++rounds) {
    SCOPED_TRACE("round " + std::to_string(rounds));
    const std::string output = "out" + std::to_string(rounds) + ".LNK";
    std::atomic<bool> done{false};
    RunResult result;
    std::thread runner([&] {
      result = grim::test::run_program("/usr/bin/timeout", {"60", GRIMKIT_PATH, "pack", "tree", "-o", output, "--store"},
                                       dir.path());
      done = true;
    });
    // Every other round swaps seldom, so that some runs pack the whole tree.
    const auto rest = std::chrono::microseconds(rounds % 2 == 0 ? 0 : 40000);
    swaps += swap_until_done(dir.path(), static_cast<unsigned>(rounds) + 1, rest, done);
    runner.join();

    ASSERT_TRUE(result.exit_code == 0 || result.exit_code == 1) << result.exit_code << " " << result.err;
    EXPECT_EQ(result.out, "");
    if (result.exit_code == 0) {
      ++packed;
      EXPECT_EQ(result.err, "");
      ASSERT_TRUE(fs::exists(dir / output));
      EXPECT_FALSE(holds_marker(grim::test::read_file(dir / output))) << "bytes from outside the tree were packed";
    } else {
      ++noticed;
      // One message, about a name of the tree, and nothing written.
      EXPECT_EQ(result.err.rfind("grimkit: tree/", 0), 0u) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      EXPECT_FALSE(fs::exists(dir / output));
    }
  }
  EXPECT_GT(swaps, 0) << "no swap took place";
  std::cout << rounds << " rounds, " << swaps << " swaps, " << noticed << " runs stopped at a swap, " << packed
            << " packed the tree\n";
}

}  // namespace
