// Round trip over a real tree that nobody here wrote: pack it with the test
// builder (stored and compressed entries mixed), extract it with Unbaler and
// compare every folder and file.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive_builder.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace unbaler::fixtures;

// Every file and folder below `root` that the builder packs (links are left out).
std::vector<std::string> packable_tree(const fs::path& root) {
  std::vector<std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_symlink()) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    std::string name = fs::relative(it->path(), root).generic_string();
    if (it->is_directory()) name += "/";
    entries.push_back(name);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(RoundTrip, CommonLicensesComeBackUnchanged) {
  const fs::path source = "/usr/share/common-licenses";
  if (!fs::is_directory(source)) GTEST_SKIP() << source << " is not on this machine";
  const FixtureFolder tree = folder_from_disk(source, Packing::Mixed);
  std::size_t compressed = 0;
  for (const auto& file : tree.files) compressed += file.stored.size() != file.unpacked_size;
  ASSERT_GE(compressed, 3u);
  ASSERT_LT(compressed, tree.files.size());

  grim::test::TempDir dir;
  grim::test::write_file(dir / "licenses.LNK", build_archive(tree));
  const auto r = grim::test::run_program(GRIM_PROGRAM_PATH, {"licenses.LNK"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");

  const fs::path out = dir / "VEZODUZA_extracted";
  const auto expected = packable_tree(source);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(grim::test::list_tree(out), expected);
  for (const auto& entry : expected) {
    if (entry.back() == '/') continue;
    EXPECT_EQ(grim::test::read_file(out / entry), grim::test::read_file(source / entry)) << entry;
  }
}

}  // namespace
