// pack --like --compact as a modder runs it, and what list --json says of
// the result: an edited copy of an archive keeps the old bytes of what it
// replaced or removed, list counts them exactly, and the compact copy holds
// none of them and extracts to the same tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using grim::test::Bytes;

grim::test::RunResult grimkit(const std::vector<std::string>& args, const fs::path& cwd) {
  return grim::test::run_program(GRIM_PROGRAM_PATH, args, cwd);
}

// The "unreferenced_bytes" figure list --json gives for one archive.
long long unreferenced(const fs::path& dir, const std::string& archive) {
  const auto listed = grimkit({"list", "--json", archive}, dir);
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  std::smatch found;
  if (!std::regex_search(listed.out, found, std::regex("\"unreferenced_bytes\": ([0-9]+)"))) {
    ADD_FAILURE() << listed.out;
    return -1;
  }
  return std::stoll(found[1]);
}

// Every file below `root` with its bytes, and every folder.
std::vector<std::pair<std::string, Bytes>> tree_of(const fs::path& root) {
  std::vector<std::pair<std::string, Bytes>> tree;
  for (const std::string& path : grim::test::list_tree(root))
    tree.emplace_back(path, fs::is_directory(root / path) ? Bytes{} : grim::test::read_file(root / path));
  return tree;
}

// Folders the original lacks go behind its end whole: their files' bytes
// are read from the tree like every other file's (the tree is read by its
// names first), never left empty. A new nested folder, and a file that
// became a folder of the same name; plain, compressed and compact.
TEST(CompactProgram, FoldersTheOriginalLacksKeepTheirFilesBytes) {
  grim::test::TempDir dir;
  fs::create_directories(dir / "tree" / "maps");
  grim::test::write_file(dir / "tree" / "readme.txt", "read me");
  grim::test::write_file(dir / "tree" / "notes", "a file for now");
  grim::test::write_file(dir / "tree" / "maps" / "level1.map", Bytes(3000, 0x5A));
  ASSERT_EQ(grimkit({"pack", "tree", "-o", "GAME.LNK", "--store"}, dir.path()).exit_code, 0);

  fs::create_directories(dir / "tree" / "mods" / "wolves");
  grim::test::write_file(dir / "tree" / "mods" / "wolves.ini", "wolves=12\n");
  grim::test::write_file(dir / "tree" / "mods" / "wolves" / "pack.dat", Bytes(5000, 0x77));
  fs::remove(dir / "tree" / "notes");
  fs::create_directories(dir / "tree" / "notes");
  grim::test::write_file(dir / "tree" / "notes" / "today.txt", "a folder now");
  fs::create_directories(dir / "tree" / "maps" / "new");  // a new folder below an old one
  grim::test::write_file(dir / "tree" / "maps" / "new" / "x.dat", "x");
  for (const std::vector<std::string>& extra :
       std::vector<std::vector<std::string>>{{"--store"}, {"--level", "1"}, {"--compact"}}) {
    SCOPED_TRACE(extra[0]);
    std::vector<std::string> like = {"pack", "tree", "-o", "EDITED.LNK", "--like", "GAME.LNK"};
    like.insert(like.end(), extra.begin(), extra.end());
    const auto packed = grimkit(like, dir.path());
    ASSERT_EQ(packed.exit_code, 0) << packed.err;
    EXPECT_EQ(packed.out + packed.err, "");
    fs::remove_all(dir / "out");
    ASSERT_EQ(grimkit({"x", "-q", "-C", "out", "EDITED.LNK"}, dir.path()).exit_code, 0);
    EXPECT_EQ(tree_of(dir / "out" / "EDITED"), tree_of(dir / "tree"));
  }
}

TEST(CompactProgram, EditedCopiesCountTheirOldBytesAndTheCompactCopyDropsThem) {
  grim::test::TempDir dir;
  fs::create_directories(dir / "tree" / "maps" / "deep");
  fs::create_directories(dir / "tree" / "empty");
  grim::test::write_file(dir / "tree" / "readme.txt", std::string(4000, 'r'));
  grim::test::write_file(dir / "tree" / "gone.txt", std::string(300, 'g'));
  grim::test::write_file(dir / "tree" / "maps" / "level1.map", Bytes(5000, 0x5A));
  grim::test::write_file(dir / "tree" / "maps" / "deep" / "x.dat", "x");
  ASSERT_EQ(grimkit({"pack", "tree", "-o", "GAME.LNK", "--store"}, dir.path()).exit_code, 0);
  EXPECT_EQ(unreferenced(dir.path(), "GAME.LNK"), 0);

  // A file replaced (its 4000 old bytes stay), one removed (the root's old
  // table of two entries, the name and the 300 bytes stay) and one added
  // (the old table of maps/, one entry, stays).
  grim::test::write_file(dir / "tree" / "readme.txt", "read me");
  fs::remove(dir / "tree" / "gone.txt");
  grim::test::write_file(dir / "tree" / "maps" / "new.txt", "new");
  for (const std::vector<std::string>& level : std::vector<std::vector<std::string>>{{"--store"}, {"--level", "1"}}) {
    SCOPED_TRACE(level[0]);
    std::vector<std::string> like = {"pack", "tree", "-o", "EDITED.LNK", "--like", "GAME.LNK"};
    like.insert(like.end(), level.begin(), level.end());
    ASSERT_EQ(grimkit(like, dir.path()).exit_code, 0);
    EXPECT_EQ(unreferenced(dir.path(), "EDITED.LNK"), 4000 + 2 * 16 + 9 + 300 + 16);
    like[3] = "COMPACT.LNK";
    like.push_back("--compact");
    const auto compacted = grimkit(like, dir.path());
    ASSERT_EQ(compacted.exit_code, 0) << compacted.err;
    EXPECT_EQ(compacted.out + compacted.err, "");
    EXPECT_EQ(unreferenced(dir.path(), "COMPACT.LNK"), 0);
    EXPECT_EQ(fs::file_size(dir / "COMPACT.LNK"),
              fs::file_size(dir / "EDITED.LNK") - static_cast<std::uintmax_t>(unreferenced(dir.path(), "EDITED.LNK")));
    // The same listing, entry for entry, and the same tree once extracted.
    EXPECT_EQ(grimkit({"list", "COMPACT.LNK"}, dir.path()).out.substr(11),
              grimkit({"list", "EDITED.LNK"}, dir.path()).out.substr(10));
    fs::remove_all(dir / "out");
    ASSERT_EQ(grimkit({"x", "-q", "-C", "out", "COMPACT.LNK"}, dir.path()).exit_code, 0);
    EXPECT_EQ(tree_of(dir / "out" / "COMPACT"), tree_of(dir / "tree"));
    // Packing the tree like the compact copy changes nothing.
    ASSERT_EQ(grimkit({"pack", "tree", "-o", "AGAIN.LNK", "--like", "COMPACT.LNK", "--compact"}, dir.path()).exit_code, 0);
    EXPECT_TRUE(grim::test::read_file(dir / "AGAIN.LNK") == grim::test::read_file(dir / "COMPACT.LNK"));
  }
}

TEST(CompactProgram, CompactIsForArchivesOnly) {
  grim::test::TempDir dir;
  fs::create_directories(dir / "sounds");
  fs::copy_file(fs::path(GRIMKIT_SAMPLES) / "soundsift" / "VOICE.SDT", dir / "VOICE.SDT");
  const auto run = grimkit({"pack", "sounds", "-o", "NEW.SDT", "--like", "VOICE.SDT", "--compact"}, dir.path());
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "grimkit: VOICE.SDT: --compact is for archives, and this is not one\n"
                     "Try 'grimkit --help' for more information.\n");
  EXPECT_FALSE(fs::exists(dir / "NEW.SDT"));
}

}  // namespace
