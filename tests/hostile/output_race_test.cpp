// A folder of the output tree swapped for a link to a victim folder, over
// and over, while the program writes 30,000 files into it: every file must
// land in the tree (or the entry end with an error), none in the victim.
// Each round starts the swapping after a different delay, and swaps in one
// of two ways: renameat2(RENAME_EXCHANGE) of the folder and a ready link, or
// rename() of the folder away and symlink() of the link in its place.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "archive_builder.h"
#include "sdt_fixtures.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using grim::test::read_file;
using grim::test::RunResult;
using grim::test::TempDir;
using grim::test::write_file;

constexpr int kEntries = 30000;
const std::string kVictimText = "the victim's own file\n";

enum class Swap { exchange, rename_and_link };

// Swaps `folder` with a link to `victim` until `done`, starting after
// `delay` once the folder is there. Returns how many swaps took place.
int swap_until_done(const fs::path& folder, const fs::path& victim, std::chrono::milliseconds delay, Swap how,
                    const std::atomic<bool>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && !fs::is_directory(fs::symlink_status(folder)) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  std::this_thread::sleep_for(delay);
  const fs::path link = folder.parent_path() / "swap-link";
  const fs::path moved = folder.parent_path() / "swap-moved";
  int swaps = 0;
  if (how == Swap::exchange) {
    std::error_code ignored;
    fs::create_directory_symlink(victim, link, ignored);
    while (!done) {
      if (::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return swaps;
  }
  while (!done) {
    if (::rename(folder.c_str(), moved.c_str()) != 0) break;
    if (::symlink(victim.c_str(), folder.c_str()) == 0) ++swaps;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    ::unlink(folder.c_str());
    ::rename(moved.c_str(), folder.c_str());
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return swaps;
}

struct Round {
  std::chrono::milliseconds delay;
  Swap how;
};
const std::vector<Round> kRounds = {
    {std::chrono::milliseconds(0), Swap::exchange},
    {std::chrono::milliseconds(20), Swap::exchange},
    {std::chrono::milliseconds(60), Swap::exchange},
    {std::chrono::milliseconds(0), Swap::rename_and_link},
    {std::chrono::milliseconds(30), Swap::rename_and_link},
};

// One round: `input` (a file name in the work folder) run by `program`,
// whose output tree gets `swapped` (made beforehand when `premade`) swapped
// for a link to victim/. victim/ holds a file named like the last output
// (`victim_file`); afterwards it holds only that, unchanged.
void race(const std::string& program, const std::string& input, const grim::test::Bytes& bytes,
          const std::string& swapped, bool premade, const std::string& victim_file, const Round& round,
          const std::vector<std::string>& options = {}) {
  SCOPED_TRACE((round.how == Swap::exchange ? "RENAME_EXCHANGE" : "rename and symlink") + std::string(", after ") +
               std::to_string(round.delay.count()) + " ms");
  TempDir dir;
  fs::create_directories(dir / "work");
  fs::create_directories(dir / "victim");
  write_file(dir / "victim" / victim_file, kVictimText);
  write_file(dir / "work" / input, bytes);
  const fs::path folder = dir / "work" / swapped;
  if (premade) fs::create_directories(folder);

  std::atomic<bool> done{false};
  RunResult result;
  std::thread runner([&] {
    std::vector<std::string> arguments = {"60", program};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(input);
    result = grim::test::run_program("/usr/bin/timeout", arguments, dir / "work");
    done = true;
  });
  const int swaps = swap_until_done(folder, dir / "victim", round.delay, round.how, done);
  runner.join();

  EXPECT_GT(swaps, 0) << "the run ended before any swap";
  EXPECT_NE(result.exit_code, 124) << "the run did not end";
  EXPECT_EQ(grim::test::list_tree(dir / "victim"), std::vector<std::string>{victim_file});
  EXPECT_EQ(read_file(dir / "victim" / victim_file), grim::test::Bytes(kVictimText.begin(), kVictimText.end()));
}

// An archive of kEntries files in the folder sub/.
grim::test::Bytes archive_of_one_folder() {
  using namespace unbaler::fixtures;
  FixtureFolder sub;
  sub.name = "sub";
  for (int i = 0; i < kEntries; ++i) sub.files.push_back(stored_file("f" + std::to_string(i), bytes_of("entry")));
  FixtureFolder root;
  root.folders.push_back(sub);
  return build_archive(root);
}

TEST(OutputRace, UnbalerNeverWritesIntoASwappedInFolder) {
  const grim::test::Bytes archive = archive_of_one_folder();
  for (const Round& round : kRounds) race(UNBALER_PATH, "big.LNK", archive, "VEZODUZA_extracted/sub", false, "f29999", round);
}

// grimkit's workers each write through a tree of their own: none of them
// follows the link either.
TEST(OutputRace, GrimkitOnSixteenThreadsNeverWritesIntoASwappedInFolder) {
  const grim::test::Bytes archive = archive_of_one_folder();
  for (const Round& round : kRounds)
    race(GRIMKIT_PATH, "big.LNK", archive, "big/sub", false, "f29999", round, {"x", "-q", "-j", "16"});
}

TEST(OutputRace, SoundsiftNeverWritesIntoASwappedInFolder) {
  using namespace soundsift::fixtures;
  std::vector<Entry> entries;
  entries.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i)
    entries.push_back({.name = "sub/f" + std::to_string(i), .formatCode = kVag, .data = patterned(16, 1)});
  const Bytes bank = build_bank({.entries = entries}).bytes;
  for (const Round& round : kRounds) {
    race(SOUNDSIFT_PATH, "BIG.SDT", bank, "BIG_extracted/sub", true, "f29999.vag", round);
  }
}

}  // namespace
