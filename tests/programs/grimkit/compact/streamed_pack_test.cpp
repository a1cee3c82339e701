// The streamed writer of a new archive against the one that builds the
// archive in memory: grimkit pack on the disk, reading each file through the
// held input tree as it writes, must give the bytes lnk::pack_archive gives
// for the same tree, on the project's sample files and on a generated tree
// with files larger than the stream's buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "test_support.h"
#include "grimkit/options.h"
#include "grimkit/pack.h"
#include "lnk/archive_writer.h"
#include "platform/console.h"
#include "refpack/refpack_encode.h"

namespace {

namespace fs = std::filesystem;
using grim::test::Bytes;

// The folder as pack lists it: names sorted by their bytes, folders and files apart.
lnk::PackFolder tree_in_memory(const fs::path& folder) {
  lnk::PackFolder tree;
  std::vector<fs::path> entries{fs::directory_iterator(folder), fs::directory_iterator()};
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  for (const fs::path& entry : entries) {
    if (fs::is_directory(entry)) {
      lnk::PackFolder sub = tree_in_memory(entry);
      sub.name = entry.filename().string();
      tree.folders.push_back(std::move(sub));
    } else {
      tree.files.push_back({entry.filename().string(), grim::test::read_file(entry)});
    }
  }
  return tree;
}

lnk::PackEncoder encoder(unsigned level) {
  if (level == 0) return {};
  return [level](std::span<const std::uint8_t> content, Bytes& stream) {
    refpack::RefpackEncodeFault unused;
    return refpack::refpack_encode(content, static_cast<int>(level), stream, unused);
  };
}

Bytes in_memory(const fs::path& folder, unsigned level) {
  Bytes archive;
  lnk::PackFault fault;
  EXPECT_TRUE(lnk::pack_archive(tree_in_memory(folder), encoder(level), archive, fault));
  return archive;
}

Bytes in_memory_like(const Bytes& original, const fs::path& folder, unsigned level) {
  Bytes archive;
  lnk::PackFault fault;
  EXPECT_TRUE(lnk::pack_archive_like(original, tree_in_memory(folder), encoder(level), archive, fault));
  return archive;
}

// grimkit pack of `folder` at `level` (0: --store), like `original` when one is given.
Bytes streamed(const fs::path& folder, unsigned level, const fs::path& output, const fs::path& original = {}) {
  std::vector<std::string> arguments = {"pack", folder.string(), "-o", output.string()};
  if (level == 0) arguments.push_back("--store");
  else arguments.insert(arguments.end(), {"--level", std::to_string(level)});
  if (!original.empty()) arguments.insert(arguments.end(), {"--like", original.string()});
  grimkit::Options options;
  std::string error;
  EXPECT_TRUE(grimkit::parse_command_line(arguments, options, error)) << error;
  grim::CapturedConsole console;
  EXPECT_EQ(grimkit::run_pack(options, console), 0) << console.err_text;
  return grim::test::read_file(output);
}

// Nested folders, empty files and folders, names that sort apart by their
// bytes, text that compresses and noise that does not, and files of 1.5 and
// 2.5 MiB, which the stream writes past its buffer.
void generate_tree(const fs::path& root, std::mt19937& random) {
  const std::vector<std::string> folders = {"", "maps", "maps/deep", "maps/deep/er", "snd", "Zed", "empty"};
  for (const std::string& folder : folders) fs::create_directories(root / folder);
  std::uniform_int_distribution<int> size(0, 6000);
  for (unsigned i = 0; i < 60; ++i) {
    Bytes bytes(static_cast<std::size_t>(size(random)));
    for (std::size_t k = 0; k < bytes.size(); ++k)
      bytes[k] = i % 2 == 0 ? static_cast<std::uint8_t>("grimspire "[k % 10]) : static_cast<std::uint8_t>(random());
    const std::string& folder = folders[i % (folders.size() - 1)];
    grim::test::write_file(root / folder / ("f" + std::to_string(i) + (i % 3 == 0 ? ".TXT" : ".bin")), bytes);
  }
  grim::test::write_file(root / "maps" / "nothing", Bytes{});
  grim::test::write_file(root / "big.bin", Bytes(3u << 19, 0x41));
  Bytes noise(5u << 19);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  grim::test::write_file(root / "snd" / "noise.bin", noise);
}

TEST(StreamedPack, GivesTheBytesOfTheArchiveBuiltInMemory) {
  grim::test::TempDir dir;
  std::mt19937 random(20270104);
  generate_tree(dir / "generated", random);
  for (const fs::path& tree : {fs::path(GRIMKIT_SAMPLES), dir / "generated"}) {
    for (const unsigned level : {0u, 1u, 4u}) {
      SCOPED_TRACE(tree.string() + " level " + std::to_string(level));
      const Bytes want = in_memory(tree, level);
      const Bytes got = streamed(tree, level, dir / "out.LNK");
      EXPECT_EQ(got.size(), want.size());
      EXPECT_TRUE(got == want);
      for (const std::string& path : grim::test::list_tree(dir.path()))
        EXPECT_FALSE(path.starts_with(".")) << path;  // no temporary left beside the output
    }
  }
}

// Packed like an original, the archive streams out as the original's bytes
// with the changed records over them and the new data behind: the bytes of
// the archive built in memory from the whole tree.
TEST(StreamedPack, LikeAnOriginalGivesTheBytesOfTheArchiveBuiltInMemory) {
  grim::test::TempDir dir;
  std::mt19937 random(4);
  generate_tree(dir / "tree", random);
  const Bytes original = streamed(dir / "tree", 1, dir / "GAME.LNK");
  grim::test::write_file(dir / "tree" / "maps" / "f1.bin", "edited");  // a file replaced in its slot
  fs::remove(dir / "tree" / "snd" / "noise.bin");                        // one removed: a new table
  grim::test::write_file(dir / "tree" / "empty" / "new.txt", "added");  // one added to an empty folder
  grim::test::write_file(dir / "tree" / "big.bin", Bytes(3u << 19, 0x42));
  for (const unsigned level : {0u, 1u}) {
    SCOPED_TRACE(level);
    const Bytes want = in_memory_like(original, dir / "tree", level);
    const Bytes got = streamed(dir / "tree", level, dir / "out.LNK", dir / "GAME.LNK");
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    EXPECT_GT(got.size(), original.size());
  }
}

}  // namespace
