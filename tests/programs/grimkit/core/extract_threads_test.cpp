// extract on the real disk with one thread and with many: the workers write
// their own files, but the tree, every byte of it, every message and the
// status are the same for -j 1, 2 and 16. The cases are those where order
// decides: a name written twice (the last one wins), two spellings of one
// name, a file where a folder is to be made and the other way round, damaged
// entries among good ones, the output budget running out, and -v.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "refpack_encoder.h"
#include "grimkit/extract.h"
#include "platform/console.h"
#include "platform/output_tree.h"
#include "sdt_fixtures.h"
#include "ssh_fixture.h"
#include "test_support.h"
#include "tree_state.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using unbaler::fixtures::build_archive;
using unbaler::fixtures::bytes_of;
using unbaler::fixtures::compressed_file;
using unbaler::fixtures::FixtureFile;
using unbaler::fixtures::FixtureFolder;
using unbaler::fixtures::RefpackWriter;
using unbaler::fixtures::stored_file;
namespace sdt_fx = soundsift::fixtures;
namespace ssh_fx = pigmentor::fixtures;

constexpr unsigned kJobCounts[] = {1, 2, 16};

struct RunSeen {
  int status = 0;
  std::string out;
  std::string err;
  std::map<std::string, std::string> tree;  // tree_state of the output folder
};

struct RunSetup {
  std::vector<std::string> files;  // names in the work folder
  bool deep = true;
  bool verbose = true;
  std::uint64_t output_budget = 0;
  grim::NameRule names = grim::kSystemNameRule;
};

// One run of extract into a fresh disk tree "out-<jobs>" of `dir`.
RunSeen run_with(const fs::path& dir, const RunSetup& setup, unsigned jobs) {
  const fs::path out = dir / ("out-" + std::to_string(jobs));
  fs::remove_all(out);
  grimkit::Options options;
  options.command = grimkit::Command::extract;
  for (const std::string& file : setup.files) options.files.push_back((dir / file).string());
  options.directory = "out";
  options.deep = setup.deep;
  options.verbose = setup.verbose;
  options.jobs = jobs;
  grimkit::ExtractSettings settings;
  settings.output_budget = setup.output_budget;
  settings.names = setup.names;
  const grim::InputFiles inputs = grim::identify_inputs(options.files);
  grim::DiskTree tree;
  std::string error;
  EXPECT_TRUE(tree.open(out.string(), true, &inputs, error)) << error;
  grim::CapturedConsole console;
  RunSeen seen;
  seen.status = grimkit::extract_into(tree, options, console, settings);
  // The messages name the input by its path: one work folder for every run.
  seen.out = console.out_text;
  seen.err = console.err_text;
  seen.tree = grim::test::tree_state(out);
  return seen;
}

// Runs `setup` for every job count and expects what -j 1 saw from each;
// returns what -j 1 saw.
RunSeen expect_same_for_every_job_count(const fs::path& dir, const RunSetup& setup) {
  const RunSeen one = run_with(dir, setup, kJobCounts[0]);
  for (const unsigned jobs : kJobCounts) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    // Twice each: a race shows in one run of two more often than in one.
    for (int round = 0; round < 2; ++round) {
      const RunSeen many = run_with(dir, setup, jobs);
      EXPECT_EQ(many.status, one.status);
      EXPECT_EQ(many.err, one.err);
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(many.tree, one.tree);
    }
  }
  return one;
}

Bytes small_texture(int side, std::uint32_t seed) {
  return ssh_fx::make_ssh(ssh_fx::ssh_8bit(ssh_fx::quantise_332(ssh_fx::painted_picture(side, side, seed))));
}

Bytes small_bank(int sounds) {
  sdt_fx::BankPlan plan;
  for (int k = 0; k < sounds; ++k)
    plan.entries.push_back(
        {.name = "S" + std::to_string(k), .formatCode = sdt_fx::kVag, .data = sdt_fx::vag_square_wave(40 + k)});
  return sdt_fx::build_bank(plan).bytes;
}

// A RefPack stream that copies from before its start: a damaged entry.
FixtureFile damaged_file(const std::string& name) {
  return FixtureFile{name, RefpackWriter(64).copy2("", 3, 5).stop().bytes(), 64};
}

// `count` entries of every kind in one folder, many more than a run of
// entries holds, so that the workers write files of one folder at once.
FixtureFolder mixed_folder(const std::string& name, int count, int seed) {
  FixtureFolder folder;
  folder.name = name;
  for (int i = 0; i < count; ++i) {
    const std::string stem = "e" + std::to_string(i);
    switch ((i + seed) % 6) {
      case 0: folder.files.push_back(compressed_file(stem + ".ssh", small_texture(8 + i % 9, i))); break;
      case 1: folder.files.push_back(stored_file(stem + ".SDT", small_bank(1 + i % 3))); break;
      case 2: folder.files.push_back(compressed_file(stem + ".dat", sdt_fx::patterned(300 + i, i))); break;
      case 3: folder.files.push_back(i % 50 == 3 ? damaged_file(stem + ".bin") : stored_file(stem + ".bin", bytes_of(stem))); break;
      case 4: folder.files.push_back(stored_file(stem + ".ssh", bytes_of("no texture " + stem))); break;
      default: folder.files.push_back(stored_file(stem + ".txt", sdt_fx::patterned(40 + i, i))); break;
    }
  }
  return folder;
}

TEST(ExtractThreads, EveryKindOfEntryGivesTheSameTreeAndMessages) {
  grim::test::TempDir dir;
  FixtureFolder root;
  for (int f = 0; f < 3; ++f) root.folders.push_back(mixed_folder("f" + std::to_string(f), 250, f));
  grim::test::write_file(dir / "A.LNK", build_archive(root));
  grim::test::write_file(dir / "B.SDT", small_bank(5));
  grim::test::write_file(dir / "C.ssh", small_texture(16, 3));
  for (const bool deep : {true, false}) {
    SCOPED_TRACE(deep ? "--deep" : "no --deep");
    const RunSeen one = expect_same_for_every_job_count(dir.path(), {.files = {"A.LNK", "B.SDT", "C.ssh"}, .deep = deep});
    EXPECT_EQ(one.status, 1);  // the damaged entries
    EXPECT_GT(one.tree.size(), 700u);
  }
}

// The same name twice (the later entry's bytes are left), far enough apart
// that a worker would write the later one while the first is still in hand,
// and, under the Windows rule, two spellings of one name: the first kept,
// the second told.
TEST(ExtractThreads, ANameWrittenTwiceOrSpeltTwiceIsDecidedInOrder) {
  for (const grim::NameRule rule : {grim::NameRule::exact, grim::NameRule::windows}) {
    SCOPED_TRACE(rule == grim::NameRule::exact ? "exact names" : "Windows names");
    grim::test::TempDir dir;
    FixtureFolder root = mixed_folder("f", 200, 0);
    root.name.clear();
    root.files.insert(root.files.begin() + 5, stored_file("twice.bin", bytes_of("first")));
    root.files.insert(root.files.begin() + 7, stored_file("Case.bin", bytes_of("upper")));
    root.files.push_back(stored_file("twice.bin", bytes_of("second")));
    root.files.push_back(stored_file("case.bin", bytes_of("lower")));
    root.files.push_back(compressed_file("twice.bin", bytes_of("third, compressed")));
    grim::test::write_file(dir / "A.LNK", build_archive(root));
    const RunSeen one = expect_same_for_every_job_count(dir.path(), {.files = {"A.LNK"}, .names = rule});
    EXPECT_EQ(grim::test::read_file(dir / "out-1/A/twice.bin"), bytes_of("third, compressed"));
    const bool windows = rule == grim::NameRule::windows;
    EXPECT_EQ(one.err.find("its name becomes the same file as") != std::string::npos, windows) << one.err;
  }
}

// A file at a name that a later entry needs as a folder, and a folder at a
// name that a later entry writes as a file: the later one fails as it does
// with one thread, the earlier one stands.
TEST(ExtractThreads, AFileAndAFolderOfOneNameFailAsInOrder) {
  grim::test::TempDir dir;
  FixtureFolder root = mixed_folder("f", 150, 1);
  root.name.clear();
  root.files.insert(root.files.begin() + 3, stored_file("x", bytes_of("a file named x")));
  FixtureFolder x;
  x.name = "x";
  x.files.push_back(stored_file("inside.bin", bytes_of("inside x")));
  FixtureFolder y;
  y.name = "y";
  y.files.push_back(stored_file("inside.bin", bytes_of("inside y")));
  root.folders = {y, x};
  root.files.push_back(stored_file("y", bytes_of("a file named y")));
  grim::test::write_file(dir / "A.LNK", build_archive(root));
  const RunSeen one = expect_same_for_every_job_count(dir.path(), {.files = {"A.LNK"}});
  EXPECT_EQ(one.status, 1);
  EXPECT_NE(one.err.find("out/A/x: "), std::string::npos) << one.err;
  EXPECT_NE(one.err.find("out/A/y: "), std::string::npos) << one.err;
}

// The budget runs out at the same entry for every job count: the files
// before it are written, the one message names it, nothing after it is left
// (and the next FILE is still extracted).
TEST(ExtractThreads, TheBudgetStopsAtTheSameEntryForEveryJobCount) {
  grim::test::TempDir dir;
  FixtureFolder root;
  for (int i = 0; i < 400; ++i) root.files.push_back(stored_file("f" + std::to_string(i), Bytes(1000, static_cast<std::uint8_t>(i))));
  grim::test::write_file(dir / "A.LNK", build_archive(root));
  grim::test::write_file(dir / "B.SDT", small_bank(3));
  const RunSeen one =
      expect_same_for_every_job_count(dir.path(), {.files = {"A.LNK", "B.SDT"}, .verbose = false, .output_budget = 217500});
  EXPECT_EQ(one.status, 1);
  EXPECT_NE(one.err.find("A.LNK: f217: stopping: the files would take more than 217500 bytes"), std::string::npos)
      << one.err;
  EXPECT_EQ(std::count(one.err.begin(), one.err.end(), '\n'), 1) << one.err;
  EXPECT_EQ(one.tree.count("A/f216"), 1u);
  EXPECT_EQ(one.tree.count("A/f217"), 0u);
  EXPECT_EQ(one.tree.count("A/f399"), 0u);
  EXPECT_EQ(one.tree.count("B/S0.wav"), 1u);
}

#if !defined(_WIN32)
// The disk tree, but `input` is cut to `keep` bytes as the first folder is
// made: after the FILE was listed, before any entry was read.
class CuttingTree final : public grim::OutputTree {
 public:
  CuttingTree(grim::DiskTree& disk, fs::path input, std::uintmax_t keep)
      : disk_(disk), input_(std::move(input)), keep_(keep) {}
  bool make_folder(std::string_view relative, std::string& error) override {
    if (!cut_) fs::resize_file(input_, keep_);
    cut_ = true;
    return disk_.make_folder(relative, error);
  }
  bool create_file(std::string_view relative, std::string& error) override { return disk_.create_file(relative, error); }
  bool write(std::span<const std::uint8_t> bytes, std::string& error) override { return disk_.write(bytes, error); }
  bool close_file(std::string& error) override { return disk_.close_file(error); }
  bool discard_file(std::string& error) override { return disk_.discard_file(error); }
  std::unique_ptr<grim::OutputTree> twin(std::string& error) override { return disk_.twin(error); }

 private:
  grim::DiskTree& disk_;
  fs::path input_;
  std::uintmax_t keep_;
  bool cut_ = false;
};
#endif

// An archive cut while it is read: the entries past the cut fail or read as
// zeros, the run does not crash, and after its last entry the FILE is told
// to have ended early (status 1), on one thread or many. With --deep the
// conversions read the lost pages; without, only the writes of the stored
// entries meet them (and fail, touching nothing here).
TEST(ExtractThreads, AFileCutWhileItIsReadIsTold) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows refuses to cut a file while it is mapped, so a mapped FILE cannot be cut";
#else
  for (const auto& [deep, jobs] : {std::pair{true, 1u}, {true, 4u}, {false, 1u}, {false, 4u}}) {
    SCOPED_TRACE(std::string(deep ? "--deep" : "no --deep") + ", jobs " + std::to_string(jobs));
    // Without --deep only stored entries, which nothing here reads.
    FixtureFolder root;
    for (int i = 0; i < 300; ++i) {
      const std::string stem = "e" + std::to_string(i);
      if (deep && i % 3 == 0)
        root.files.push_back(compressed_file(stem + ".ssh", small_texture(24, i)));
      else
        root.files.push_back(stored_file(stem + ".bin", sdt_fx::patterned(5000, i)));
    }
    const Bytes archive = build_archive(root);
    grim::test::TempDir dir;
    const fs::path input = dir / "A.LNK";
    grim::test::write_file(input, archive);
    grim::DiskTree disk;
    std::string error;
    ASSERT_TRUE(disk.open((dir / "out").string(), true, nullptr, error)) << error;
    CuttingTree tree(disk, input, archive.size() / 3);
    grimkit::Options options;
    options.command = grimkit::Command::extract;
    options.files = {input.string()};
    options.deep = deep;
    options.jobs = jobs;
    grim::CapturedConsole console;
    EXPECT_EQ(grimkit::extract_into(tree, options, console), 1);
    const std::string told = "grimkit: " + input.string() + ": the file ended early\n";
    ASSERT_GE(console.err_text.size(), told.size()) << console.err_text;
    EXPECT_EQ(console.err_text.substr(console.err_text.size() - told.size()), told) << console.err_text;
    // The entries before the cut are whole.
    EXPECT_EQ(grim::test::read_file(dir / "out/A/e1.bin"), sdt_fx::patterned(5000, 1));
  }
#endif
}

}  // namespace
