// grimkit extract onto a disk that fills up: a 2 MB tmpfs mounted for the
// test (which needs the right to mount, as root in CI has; elsewhere the
// test is skipped and says why).
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/mount.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using unbaler::fixtures::build_archive;
using unbaler::fixtures::FixtureFolder;
using unbaler::fixtures::stored_file;

#if defined(__linux__)
// A small tmpfs at `at`, unmounted when it goes.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& at) : at_(at) {
    fs::create_directories(at_);
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=2m") == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string error_;
};

// Entry k of the archive: 100,000 bytes that tell it from every other.
grim::test::Bytes big_entry(int k) {
  grim::test::Bytes bytes(100000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + k * 13 + i / 251);
  return bytes;
}
#endif

// 40 entries of 100,000 bytes do not fit in 2 MB, and 500 of 1,000 bytes
// after them would each fail alike: one message, and every file left at its
// name is whole.
TEST(ExtractFullDisk, OneMessageAndOnlyWholeFilesAreLeft) {
#if !defined(__linux__)
  GTEST_SKIP() << "a tmpfs is mounted only on Linux";
#else
  grim::test::TempDir dir;
  SmallDisk disk(dir / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a 2 MB tmpfs here (" << disk.error() << "): this test needs root";
  FixtureFolder root;
  for (int k = 0; k < 40; ++k) root.files.push_back(stored_file("big" + std::to_string(k), big_entry(k)));
  for (int k = 0; k < 500; ++k) {
    grim::test::Bytes small = big_entry(k);
    small.resize(1000);
    root.files.push_back(stored_file("small" + std::to_string(k), small));
  }
  grim::test::write_file(dir / "A.LNK", build_archive(root));
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("jobs ") + jobs);
    fs::remove_all(dir / "disk/A");
    const auto run = grim::test::run_program(GRIM_PROGRAM_PATH, {"x", "-j", jobs, "-C", "disk", "A.LNK"}, dir.path());
    EXPECT_EQ(run.exit_code, 1);
    const std::string head = "grimkit: disk/A/big";
    const std::string tail = std::string(": ") + std::strerror(ENOSPC) + "\n";
    ASSERT_EQ(run.err.substr(0, head.size()), head) << run.err;
    ASSERT_GE(run.err.size(), head.size() + tail.size());
    EXPECT_EQ(run.err.substr(run.err.size() - tail.size()), tail);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const std::string failed = run.err.substr(std::string("grimkit: disk/A/").size(),
                                              run.err.size() - tail.size() - std::string("grimkit: disk/A/").size());
    // The files before the one that failed, whole; nothing else.
    const int first_failed = std::stoi(failed.substr(3));
    EXPECT_GT(first_failed, 0);
    std::vector<std::string> expected;
    for (int k = 0; k < first_failed; ++k) expected.push_back("big" + std::to_string(k));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(grim::test::list_tree(dir / "disk/A"), expected);
    for (int k = 0; k < first_failed; ++k)
      EXPECT_EQ(grim::test::read_file(dir / "disk/A" / ("big" + std::to_string(k))), big_entry(k)) << k;
  }
#endif
}

}  // namespace
