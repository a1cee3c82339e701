// run() in process: the whole program with its command line, the archive
// read from a file, and the extraction going into output trees that count,
// fail on purpose, or write to a temporary folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "platform/console.h"
#include "bytes/output_budget.h"
#include "platform/output_tree.h"
#include "extracted_tree.h"
#include "memory_tree.h"
#include "test_support.h"
#include "unbaler/unbaler.h"

namespace {

namespace fs = std::filesystem;
using namespace unbaler;
using namespace unbaler::fixtures;
using grim::test::TempDir;
using grim::testing::MemoryTreeOpener;

const std::string kBanner = "\t\tGrimspire VEZODUZA extractor by Brannoxvel\n";
const std::string kExtracting = "Extracting the archive...\n";
const std::string kSuccess = "The archive has been successfully extracted.\n";

struct RunOutcome {
  int status = -1;
  grim::CapturedConsole console;
};

RunOutcome run_on(const std::vector<std::string>& arguments, grim::OutputTreeOpener& sink) {
  RunOutcome o;
  o.status = run(arguments, o.console, sink);
  return o;
}

TEST(Run, ArgumentsDoNotIncludeTheProgramName) {
  TempDir dir;
  grim::test::write_file(dir / "s.LNK", build_archive(sample_tree()));
  const std::string archive = (dir / "s.LNK").string();
  MemoryTreeOpener sink;
  const RunOutcome ok = run_on({archive}, sink);
  EXPECT_EQ(ok.status, 0) << ok.console.err_text;
  EXPECT_EQ(ok.console.both_text, kBanner + kExtracting + kSuccess);
  EXPECT_EQ(sink.tree.files.size(), 5u);
  for (const auto& arguments : {std::vector<std::string>{}, std::vector<std::string>{"Unbaler", archive}}) {
    MemoryTreeOpener none;
    const RunOutcome wrong = run_on(arguments, none);
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.console.out_text, kBanner);
    EXPECT_EQ(wrong.console.err_text, "Usage: Unbaler.exe <VEZODUZA.LNK>\n");
    EXPECT_TRUE(none.roots.empty());
  }
}

// Notes, at each flush of standard output, what had been printed and how many
// files the sink held by then.
class FlushWatchingConsole final : public grim::Console {
 public:
  explicit FlushWatchingConsole(const MemoryTreeOpener& trees) : trees_(trees) {}
  void out(std::string_view text) override { printed += text; }
  void err(std::string_view text) override { printed += text; }
  void flush_out() override { flushes.push_back({printed, trees_.tree.files.size()}); }

  struct Flush {
    std::string printed;
    std::size_t files_made;
  };
  std::string printed;
  std::vector<Flush> flushes;

 private:
  const MemoryTreeOpener& trees_;
};

// With standard output going to a log, each line stands in the log when it is
// printed: "Extracting the archive..." before the first file is written.
TEST(Run, EachLineIsPushedOutAsItIsPrinted) {
  TempDir dir;
  grim::test::write_file(dir / "s.LNK", build_archive(sample_tree()));
  MemoryTreeOpener trees;
  FlushWatchingConsole console(trees);
  const std::vector<std::string> arguments = {(dir / "s.LNK").string()};
  ASSERT_EQ(run(arguments, console, trees), 0);
  ASSERT_EQ(console.flushes.size(), 3u);
  EXPECT_EQ(console.flushes[0].printed, kBanner);
  EXPECT_EQ(console.flushes[1].printed, kBanner + kExtracting);
  EXPECT_EQ(console.flushes[1].files_made, 0u);
  EXPECT_EQ(console.flushes[2].printed, kBanner + kExtracting + kSuccess);
}

// A folder named as the archive is refused when it is opened, with the
// system's words for it, before anything is read or made.
TEST(Run, AFolderIsNoArchive) {
  TempDir dir;
  fs::create_directories(dir / "folder.LNK");
  MemoryTreeOpener sink;
  const std::string path = (dir / "folder.LNK").string();
  const RunOutcome o = run_on({path}, sink);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.console.both_text, kBanner + "Couldn't open " + path + ": Is a directory\n");
  EXPECT_TRUE(sink.roots.empty());
}

// The tree is opened once, and told the archive: the file read and, for a
// link named on the command line, the link too.
TEST(Run, TheTreeIsToldTheArchiveAndTheLinkNamed) {
  TempDir dir;
  grim::test::write_file(dir / "s.LNK", build_archive(sample_tree()));
  grim::FileIdentity file;
  ASSERT_TRUE(grim::identity_of_file((dir / "s.LNK").string().c_str(), file));
  std::vector<const char*> names = {"s.LNK"};
  grim::FileIdentity link;
#if !defined(_WIN32)  // making a link needs a privilege on Windows
  fs::create_symlink("s.LNK", dir / "link.LNK");
  ASSERT_TRUE(grim::identity_of_name((dir / "link.LNK").string().c_str(), link));
  names.push_back("link.LNK");
#endif
  for (const char* name : names) {
    SCOPED_TRACE(name);
    MemoryTreeOpener sink;
    EXPECT_EQ(run_on({(dir / name).string()}, sink).status, 0);
    ASSERT_EQ(sink.inputs_given.size(), 1u);
    EXPECT_TRUE(sink.inputs_given[0].contains(file));
    EXPECT_EQ(sink.inputs_given[0].contains(link), std::string(name) == "link.LNK");
  }
}

#if !defined(_WIN32)  // a mapped file cannot be cut on Windows
// Forwards to a memory tree and cuts the archive on disk to `cut_to` bytes
// when the walk creates its `at`th file: the archive shrinks while the walk
// reads it.
class CuttingTreeOpener final : public grim::OutputTreeOpener, public grim::OutputTree {
 public:
  CuttingTreeOpener(fs::path archive, std::size_t at, std::uintmax_t cut_to)
      : archive_(std::move(archive)), at_(at), cut_to_(cut_to) {}
  grim::OutputTree* open(const std::string& root, bool parents, const grim::InputFiles* inputs,
                         std::string& error) override {
    return memory.open(root, parents, inputs, error) != nullptr ? this : nullptr;
  }
  bool make_folder(std::string_view relative, std::string& error) override {
    return memory.tree.make_folder(relative, error);
  }
  bool create_file(std::string_view relative, std::string& error) override {
    if (++created_ == at_) fs::resize_file(archive_, cut_to_);
    return memory.tree.create_file(relative, error);
  }
  bool write(std::span<const std::uint8_t> bytes, std::string& error) override {
    return memory.tree.write(bytes, error);
  }
  bool close_file(std::string& error) override { return memory.tree.close_file(error); }

  MemoryTreeOpener memory;

 private:
  fs::path archive_;
  std::size_t at_;
  std::uintmax_t cut_to_;
  std::size_t created_ = 0;
};

// An archive cut while it is extracted ends the run with the message of a
// file that ended early, never with a crash, whether the lost bytes are
// written straight from the archive (stored), decoded (compressed), or read
// as the walk's records; the files before the cut are whole.
TEST(Run, AnArchiveCutDuringTheWalkEndsEarly) {
  const Bytes content = grim::test::Bytes(3 * 65536 + 100, 'c');
  Bytes varied(content.size());
  for (std::size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 9));
  for (const bool compressed : {false, true}) {
    FixtureFolder root;
    for (int i = 0; i < 6; ++i) {
      const std::string name = "f" + std::to_string(i);
      root.files.push_back(compressed ? compressed_file(name, i % 2 == 0 ? content : varied)
                                      : stored_file(name, i % 2 == 0 ? content : varied));
    }
    root.folders.push_back({"late", {stored_file("x", content)}, {}});
    const Bytes archive = build_archive(root);
    // Halfway through the files, on a page's end, to nothing.
    for (const std::uintmax_t cut_to : {std::uintmax_t{archive.size() / 2 + 77}, std::uintmax_t{8192},
                                        std::uintmax_t{0}}) {
      SCOPED_TRACE(testing::Message() << (compressed ? "compressed" : "stored") << ", cut to " << cut_to);
      TempDir dir;
      grim::test::write_file(dir / "a.LNK", archive);
      const std::string path = (dir / "a.LNK").string();
      CuttingTreeOpener trees(dir / "a.LNK", 3, cut_to);
      const RunOutcome o = run_on({path}, trees);
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.console.err_text, "Couldn't read " + path + ": the file ended early\n");
      const auto& files = trees.memory.tree.files;
      ASSERT_GE(files.size(), 2u);
      EXPECT_EQ(files.at("f0"), content);
      EXPECT_EQ(files.at("f1"), varied);
    }
  }
}
#endif

TEST(Run, MessagesAfterTheBannerAndTheProgressLineKeepTheirOrder) {
  TempDir dir;
  grim::test::write_file(dir / "not.LNK", std::string("not an archive at all"));
  FixtureFolder root;
  root.files.push_back(stored_file("..", bytes_of("x")));
  grim::test::write_file(dir / "bad.LNK", build_archive(root));
  MemoryTreeOpener sink;
  const std::string not_archive = (dir / "not.LNK").string();
  EXPECT_EQ(run_on({not_archive}, sink).console.both_text,
            kBanner + not_archive + " doesn't appear to be Grimspire's VEZODUZA archive.\n");
  EXPECT_EQ(run_on({(dir / "bad.LNK").string()}, sink).console.both_text,
            kBanner + kExtracting + "Refusing to extract \"..\": it is not a plain file or folder name\n");
}

// One sink operation, as the fault injection counts them.
struct Operation {
  enum Kind { folder, create, write, close } kind;
  std::string path;
};

// Keeps everything in a MemoryTree and fails the `fail_at`-th operation
// (counted from 1, opening the root first; 0 never fails) with `error`.
class FaultyTree final : public grim::OutputTree, public grim::OutputTreeOpener {
 public:
  FaultyTree(std::size_t fail_at, std::string error) : fail_at_(fail_at), error_(std::move(error)) {}

  grim::OutputTree* open(const std::string& root_path, bool make_parents, const grim::InputFiles* inputs,
                         std::string& error) override {
    root_ = root_path;
    if (!step({Operation::folder, root_path}, error)) return nullptr;
    return memory.open(root_path, make_parents, inputs, error) != nullptr ? this : nullptr;
  }
  bool make_folder(std::string_view relative, std::string& error) override {
    return step({Operation::folder, root_ + std::string(relative)}, error) && memory.tree.make_folder(relative, error);
  }
  bool create_file(std::string_view relative, std::string& error) override {
    current_ = root_ + std::string(relative);
    return step({Operation::create, current_}, error) && memory.tree.create_file(relative, error);
  }
  bool write(std::span<const std::uint8_t> bytes, std::string& error) override {
    return step({Operation::write, current_}, error) && memory.tree.write(bytes, error);
  }
  bool close_file(std::string& error) override {
    return step({Operation::close, current_}, error) && memory.tree.close_file(error);
  }

  MemoryTreeOpener memory;
  std::vector<Operation> operations;

 private:
  bool step(Operation operation, std::string& error) {
    operations.push_back(std::move(operation));
    if (operations.size() != fail_at_) return true;
    error = error_;
    return false;
  }

  std::size_t fail_at_;
  std::string error_;
  std::string root_;
  std::string current_;
};

// Every operation that the sample archive reaches fails once, in its own
// run: each failure gives its message with the path, the run stops there
// with status 1, and the success line never appears.
TEST(Run, EveryFailingOperationIsReportedAndEndsTheRun) {
  TempDir dir;
  grim::test::write_file(dir / "s.LNK", build_archive(sample_tree()));
  const std::string archive = (dir / "s.LNK").string();
  const std::string root = (dir / "VEZODUZA_extracted/").string();

  FaultyTree clean(0, "");
  ASSERT_EQ(run_on({archive}, clean).status, 0);
  const std::vector<Operation> all = clean.operations;
  ASSERT_EQ(all.size(), 1u + 3u + 5u * 3u);  // root and 3 subfolders, 5 files with create, write, close

  const std::string error = "No space left on device";
  for (std::size_t n = 1; n <= all.size(); ++n) {
    SCOPED_TRACE("failing operation " + std::to_string(n) + " of " + std::to_string(all.size()));
    FaultyTree sink(n, error);
    const RunOutcome o = run_on({archive}, sink);
    EXPECT_EQ(o.status, 1);
    ASSERT_EQ(sink.operations.size(), n);  // nothing after the failure
    const Operation& failed = all[n - 1];
    std::string message;
    switch (failed.kind) {
      case Operation::folder:
        message = "Couldn't create directory " + failed.path + ": " + error + "\n";
        break;
      case Operation::create:
        message = "Couldn't create " + failed.path + ": " + error + "\n";
        break;
      case Operation::write:
      case Operation::close:
        message = "Couldn't write " + failed.path + ": " + error + "\n";
        break;
    }
    EXPECT_EQ(o.console.err_text, message);
    EXPECT_EQ(o.console.out_text, n == 1 ? kBanner : kBanner + kExtracting);
    EXPECT_EQ(o.console.both_text.find(kSuccess), std::string::npos);
  }
  EXPECT_EQ(all.front().path, root);
}

// The bomb of many entries under one name, all sharing one 6-byte stream
// that announces 16,777,215 bytes, from a file: the run's budget is the
// archive file's own, and the run stops at it with status 1.
TEST(Run, ABombStopsAtTheBudgetOfItsFileSize) {
  constexpr std::uint32_t kEntries = 2000;
  TempDir dir;
  grim::test::write_file(dir / "bomb.LNK",
                         shared_data_archive(kEntries, true, RefpackWriter(0xFFFFFF).stop().bytes(), 0xFFFFFF));
  const std::uint64_t limit = grim::output_budget_for(fs::file_size(dir / "bomb.LNK"));

  CountingTree sink;
  const RunOutcome o = run_on({(dir / "bomb.LNK").string()}, sink);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.console.out_text, kBanner + kExtracting);
  EXPECT_EQ(o.console.err_text, "Refusing to extract \"same.bin\": the archive would unpack to more than " +
                                    std::to_string(limit) + " bytes, more than any genuine archive of its size holds\n");
  EXPECT_EQ(sink.files, limit / 0xFFFFFF);
  EXPECT_LT(sink.files, kEntries);
  EXPECT_LE(sink.written, limit);
}

// The disk tree under a small budget: the bombs stop early, and what is on
// disk stays under the bound.
TEST(Run, BombsOnDiskStayUnderTheBudget) {
  for (const bool one_name : {false, true}) {
    SCOPED_TRACE(one_name ? "one name for every entry" : "a name for each entry");
    constexpr std::uint32_t kAnnounced = 64 * 1024;
    const Bytes image = shared_data_archive(1000, one_name, RefpackWriter(kAnnounced).stop().bytes(), kAnnounced);
    TempDir dir;
    grim::test::write_file(dir / "bomb.LNK", image);
    const std::uint64_t limit = 10 * kAnnounced + 100;

    grim::DiskTreeOpener disk;
    grim::CapturedConsole console;
    Extraction x(image, disk, console, limit);
    EXPECT_FALSE(extract_archive(x, (dir / "bomb.LNK").string().c_str()));
    EXPECT_EQ(console.err_text, "Refusing to extract \"" + std::string(one_name ? "same.bin" : "f10") +
                                    "\": the archive would unpack to more than " + std::to_string(limit) +
                                    " bytes, more than any genuine archive of its size holds\n");
    std::uint64_t on_disk = 0;
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir / "VEZODUZA_extracted")) {
      EXPECT_TRUE(entry.is_regular_file());
      on_disk += entry.file_size();
      ++files;
    }
    EXPECT_EQ(files, one_name ? 1u : 10u);
    EXPECT_LE(on_disk, limit);
    EXPECT_EQ(grim::test::list_tree(dir.path()).size(), files + 2);  // the archive, the output root, its files
  }
}

}  // namespace
