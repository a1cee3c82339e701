// The whole run in process: banks in a temporary folder, read through the
// program's own input layer, written into output trees in memory that can be
// told to fail at any write or close, or onto the disk with a small output
// budget.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "platform/console.h"
#include "platform/file_identity.h"
#include "bytes/output_budget.h"
#include "platform/output_tree.h"
#include "memory_tree.h"
#include "sdt_fixtures.h"
#include "soundsift/bank_extractor.h"
#include "test_support.h"

namespace soundsift {
namespace {

namespace fs = std::filesystem;
using fixtures::Bank;
using fixtures::BankPlan;
using fixtures::Bytes;
using fixtures::Entry;
using fixtures::Layout;
using grim::testing::MemoryTree;
using grim::testing::MemoryTreeOpener;
using grim::test::TempDir;
using grim::test::write_file;

const std::string kBanner = "\t\tGrimspire SDT extractor by Brannoxvel\n";

// Runs the program's core on `arguments` (paths relative to `dir`, made
// absolute here so that the run does not depend on the current folder) and
// gives its status; the words go to `console`.
int run_in(const TempDir& dir, const std::vector<std::string>& names, grim::Console& console,
           grim::OutputTreeOpener& trees, const RunSettings& settings = {}) {
  std::vector<std::string> arguments;
  for (const std::string& name : names) arguments.push_back((dir / name).generic_string());
  return run(arguments, console, trees, settings);
}

TEST(SoundsiftRun, UsesTheSharedOutputBound) {
  EXPECT_EQ(RunSettings{}.output_budget_for, &grim::output_budget_for);
  // 1 GiB plus 300 times the bank's size.
  EXPECT_EQ(RunSettings{}.output_budget_for(1000), (std::uint64_t{1} << 30) + 300000);
}

// The opener of a run's trees and the one tree it gives, which asks at every
// create_file() whether the run has told it to protect each of `banks`.
class ProtectionProbe final : public grim::OutputTreeOpener, public grim::OutputTree {
 public:
  explicit ProtectionProbe(std::vector<fs::path> banks) : banks_(std::move(banks)) {}
  grim::OutputTree* open(const std::string& root_path, bool, const grim::InputFiles* inputs, std::string&) override {
    folders.push_back(root_path);
    inputs_ = inputs != nullptr ? *inputs : grim::InputFiles();
    return this;
  }
  bool make_folder(std::string_view, std::string&) override { return true; }
  bool create_file(std::string_view, std::string&) override {
    std::string seen;
    for (const fs::path& bank : banks_) {
      grim::FileIdentity identity;
      const bool known = grim::identity_of_file(bank.string().c_str(), identity);
      seen += known && inputs_.contains(identity) ? 'P' : '-';
    }
    protected_at_create.push_back(seen);
    return true;
  }
  bool write(std::span<const std::uint8_t>, std::string&) override { return true; }
  bool close_file(std::string&) override { return true; }

  std::vector<std::string> folders;
  std::vector<std::string> protected_at_create;  // per create_file(): 'P' for each bank protected, '-' if not

 private:
  grim::InputFiles inputs_;  // what the last open() was given
  std::vector<fs::path> banks_;
};

TEST(SoundsiftRun, ProtectsEveryBankNamedFromTheFirstFileOn) {
  TempDir dir;
  const Bytes one = fixtures::build_bank({.entries = {{.name = "X", .data = fixtures::patterned(4, 1)}}}).bytes;
  write_file(dir / "A.SDT", one);
  write_file(dir / "B.SDT", one);
  write_file(dir / "unnamed.SDT", one);
  ProtectionProbe files({dir / "A.SDT", dir / "B.SDT", dir / "unnamed.SDT"});
  grim::CapturedConsole console;
  EXPECT_EQ(run_in(dir, {"A.SDT", "missing.SDT", "B.SDT"}, console, files), 0);
  // B.SDT is protected already while A.SDT is extracted; unnamed.SDT never is.
  EXPECT_EQ(files.protected_at_create, (std::vector<std::string>{"PP-", "PP-"}));
  EXPECT_EQ(files.folders, (std::vector<std::string>{(dir / "A_extracted/").generic_string(),
                                                     (dir / "B_extracted/").generic_string()}));
  EXPECT_EQ(console.err_text, "Couldn't open " + (dir / "missing.SDT").generic_string() +
                                  ": No such file or directory\n");
}

// A bank's folder that cannot be made ends the run in process, with the
// folder message and status 1; no later bank is looked at.
TEST(SoundsiftRun, AFolderThatCannotBeMadeEndsTheRunWithStatusOne) {
  TempDir dir;
  const Bytes one = fixtures::build_bank({.entries = {{.name = "X", .data = fixtures::patterned(4, 1)}}}).bytes;
  write_file(dir / "A.SDT", one);
  write_file(dir / "B.SDT", one);
  MemoryTreeOpener trees;
  trees.failure = "Permission denied";
  grim::CapturedConsole console;
  EXPECT_EQ(run_in(dir, {"A.SDT", "B.SDT"}, console, trees), 1);
  const std::string folder = (dir / "A_extracted/").generic_string();
  EXPECT_EQ(trees.roots, std::vector<std::string>{folder});
  EXPECT_EQ(console.out_text, kBanner);
  EXPECT_EQ(console.err_text, "Couldn't create directory " + folder + ": Permission denied\n");
  EXPECT_TRUE(trees.tree.steps.empty());
}

#if !defined(_WIN32)  // symbolic links need privileges on Windows
// A link named on the command line is an input like the file behind it: a
// bank's file of that name is refused, and the link is read as the bank it
// leads to.
TEST(SoundsiftRun, ALinkNamedOnTheCommandLineIsNeverReplaced) {
  TempDir dir;
  const std::vector<Entry> voice = {{.name = "BOOM", .formatCode = fixtures::kVag, .data = fixtures::patterned(40, 1)},
                                    {.name = "HELLO", .formatCode = fixtures::kMp2, .data = fixtures::patterned(9, 2)}};
  const std::vector<Entry> music = {{.name = "SONG", .formatCode = fixtures::kMp2, .data = fixtures::patterned(30, 3)}};
  write_file(dir / "VOICE.SDT", fixtures::build_bank({.entries = voice}).bytes);
  const Bytes musicBank = fixtures::build_bank({.layout = Layout::HeaderTable, .entries = music}).bytes;
  write_file(dir / "MUSIC.SDT", musicBank);
  fs::create_directory(dir / "VOICE_extracted");
  fs::create_symlink("../MUSIC.SDT", dir / "VOICE_extracted/BOOM.vag");

  grim::DiskTreeOpener trees;
  grim::CapturedConsole console;
  EXPECT_EQ(run_in(dir, {"VOICE.SDT", "VOICE_extracted/BOOM.vag"}, console, trees), 0);
  const std::string link = (dir / "VOICE_extracted/BOOM.vag").generic_string();
  EXPECT_EQ(console.out_text, kBanner + "Extracting " + (dir / "VOICE.SDT").generic_string() + "...Extracting " +
                                  link + "...done\n");
  EXPECT_EQ(console.err_text, "\n\tCouldn't create file " + link + ": it is one of the files being read\n");
  EXPECT_TRUE(fs::is_symlink(dir / "VOICE_extracted/BOOM.vag"));
  EXPECT_EQ(fs::read_symlink(dir / "VOICE_extracted/BOOM.vag"), "../MUSIC.SDT");
  EXPECT_EQ(grim::test::read_file(dir / "MUSIC.SDT"), musicBank);
  EXPECT_EQ(grim::test::read_file(dir / "VOICE_extracted/BOOM_extracted/SONG.mp2"), fixtures::expected_file(music[0]));
}
#endif

// One bank extracted from memory into `run.files` (which the caller may have
// told to fail) under `folder`, with `limit` bytes of output budget.
struct Extraction {
  bool result = false;
  MemoryTree files;
  grim::CapturedConsole console;
};
void extract_into(Extraction& run, const Bytes& bank, Layout layout,
                  std::uint64_t limit = std::numeric_limits<std::uint64_t>::max(),
                  const std::string& folder = "B_extracted/") {
  grim::MemorySource source(bank);
  BankOutput output{.outputPath = folder, .nameArea = folder.size(), .files = run.files, .console = run.console,
                    .budget = grim::OutputBudget(limit)};
  run.result = extract_bank(source, sdt_layout(layout), output);
}

// A bank bomb: `count` entries that all take the whole bank as their data,
// with distinct names in the header table layout. In the inline layout all
// offsets point at one header whose data runs to the end of the bank.
Bank sharing_bomb(Layout layout, std::size_t count) {
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < count; ++i)
    entries.push_back({.name = "E" + std::to_string(i), .formatCode = fixtures::kMp2, .data = {}});
  if (layout == Layout::InlineHeaders) entries.resize(1);
  Bank bank = fixtures::build_bank({.layout = layout, .entries = entries});
  const auto size = static_cast<std::uint32_t>(bank.bytes.size());
  if (layout == Layout::HeaderTable) {
    for (std::size_t i = 0; i < count; ++i) {
      fixtures::set_u32(bank.bytes, 4 + 4 * i, 0);
      fixtures::set_u32(bank.bytes, 4 + 4 * count + 40 * i + 4, size);
    }
    return bank;
  }
  // Inline: count offsets, all to the one header behind the table.
  Bytes bytes(4 + 4 * count);
  fixtures::set_u32(bytes, 0, static_cast<std::uint32_t>(count));
  const auto headerAt = static_cast<std::uint32_t>(bytes.size());
  for (std::size_t i = 0; i < count; ++i) fixtures::set_u32(bytes, 4 + 4 * i, headerAt);
  Entry only = entries[0];
  only.data = fixtures::patterned(64, 9);
  const Bytes header = fixtures::header_bytes(only);
  bytes.insert(bytes.end(), header.begin(), header.end());
  bytes.insert(bytes.end(), only.data.begin(), only.data.end());
  bank.bytes = bytes;
  return bank;
}

// What one entry of the bomb writes: the whole bank (table layout) or the
// data behind the shared header (inline layout).
std::uint64_t bomb_entry_size(Layout layout, const Bank& bank) {
  return layout == Layout::HeaderTable ? bank.bytes.size() : 64;
}

TEST(SoundsiftRun, SharedDataBombStopsOnceTheNextEntryWouldPassTheBound) {
  for (Layout layout : {Layout::InlineHeaders, Layout::HeaderTable}) {
    const std::size_t count = 300;
    const Bank bank = sharing_bomb(layout, count);
    const std::uint64_t entrySize = bomb_entry_size(layout, bank);
    const std::uint64_t limit = 10 * entrySize + entrySize / 2;  // room for ten entries and a half
    Extraction run;
    extract_into(run, bank.bytes, layout, limit);
    EXPECT_FALSE(run.result);
    const std::string entry = layout == Layout::InlineHeaders ? "E0" : "E10";
    EXPECT_EQ(run.console.err_text, "\n\tStopping at entry " + entry + ": its " + std::to_string(entrySize) +
                                        " bytes would take the bank's files past " + std::to_string(limit) +
                                        " bytes, the most that a bank of " + std::to_string(bank.bytes.size()) +
                                        " bytes may write\n");
    EXPECT_EQ(run.files.writes, 10u);  // ten entries, then the bank ends
    EXPECT_EQ(run.files.bytes_written, 10 * entrySize);
    EXPECT_LE(run.files.bytes_written, limit);
  }
}

TEST(SoundsiftRun, SharingUpToTheBoundIsWrittenInFull) {
  for (Layout layout : {Layout::InlineHeaders, Layout::HeaderTable}) {
    const Bank bank = sharing_bomb(layout, 40);
    const std::uint64_t entrySize = bomb_entry_size(layout, bank);
    for (const std::uint64_t limit : {40 * entrySize, 40 * entrySize - 1}) {
      Extraction run;
      extract_into(run, bank.bytes, layout, limit);
      // Exactly the bound is still genuine; one byte less stops the last entry.
      EXPECT_EQ(run.result, limit == 40 * entrySize);
      EXPECT_EQ(run.files.bytes_written, limit == 40 * entrySize ? 40 * entrySize : 39 * entrySize);
    }
  }
}

TEST(SoundsiftRun, VagHeadersCountAgainstTheBoundAndUnknownFormatsDoNot) {
  sdt::SdtEntryHeader header;
  header.dataSize = 100;
  header.formatCode = sdt::kFormatVag;
  EXPECT_EQ(sdt::entry_file_size(header), 148u);
  header.formatCode = sdt::kFormatMp2Alt;
  EXPECT_EQ(sdt::entry_file_size(header), 100u);
  header.formatCode = 0x1234;
  EXPECT_EQ(sdt::entry_file_size(header), 0u);
  // An unknown format still ends with its own message, whatever the budget.
  const std::vector<Entry> entries = {{.name = "ODD", .formatCode = 0x1234, .data = fixtures::patterned(50, 1)}};
  Extraction run;
  extract_into(run, fixtures::build_bank({.entries = entries}).bytes, Layout::InlineHeaders, 0);
  EXPECT_FALSE(run.result);
  EXPECT_EQ(run.console.err_text, "\n\tUnknown sound format for entry ODD (field value: 0x1234)\n");
}

TEST(SoundsiftRun, BombOnDiskStopsUnderItsBoundAndTheNextBankIsExtracted) {
  TempDir dir;
  const Bank bomb = sharing_bomb(Layout::HeaderTable, 500);
  write_file(dir / "BOMB.SDT", bomb.bytes);
  const std::vector<Entry> next = {{.name = "N", .formatCode = fixtures::kVag, .data = fixtures::patterned(10, 3)}};
  write_file(dir / "NEXT.SDT", fixtures::build_bank({.entries = next}).bytes);

  grim::DiskTreeOpener trees;
  grim::CapturedConsole console;
  const RunSettings eightTimes{.output_budget_for = [](std::uint64_t size) { return 8 * size; }};
  EXPECT_EQ(run_in(dir, {"BOMB.SDT", "NEXT.SDT"}, console, trees, eightTimes), 0);
  const std::uint64_t size = bomb.bytes.size();
  EXPECT_EQ(console.out_text, kBanner + "Extracting " + (dir / "BOMB.SDT").generic_string() + "...Extracting " +
                                  (dir / "NEXT.SDT").generic_string() + "...done\n");
  EXPECT_EQ(console.err_text, "\n\tStopping at entry E8: its " + std::to_string(size) +
                                  " bytes would take the bank's files past " + std::to_string(8 * size) +
                                  " bytes, the most that a bank of " + std::to_string(size) + " bytes may write\n");
  std::uint64_t written = 0;
  std::size_t files_made = 0;
  for (const auto& file : fs::directory_iterator(dir / "BOMB_extracted")) {
    written += file.file_size();
    ++files_made;
  }
  EXPECT_EQ(files_made, 8u);
  EXPECT_LE(written, 8 * size);
  EXPECT_EQ(grim::test::read_file(dir / "NEXT_extracted/N.vag"), fixtures::expected_file(next[0]));
}

// Write-failure injection: for every write and every close that extracting a
// small bank makes, a run whose sink fails just there. Each gives the write
// message for that file, no "done" for the bank, the files before it intact,
// and the run goes on with the next bank and ends with status 0.
TEST(SoundsiftRun, EveryWriteOrCloseThatFailsEndsItsBankWithTheMessage) {
  const std::vector<Entry> entries = {
      {.name = "A.VAG", .formatCode = fixtures::kVag, .data = fixtures::patterned(30, 1)},
      {.name = "B", .formatCode = fixtures::kMp2, .data = fixtures::patterned(20, 2)},
      {.name = "C", .formatCode = fixtures::kVag, .data = {}},
      {.name = "D", .formatCode = fixtures::kMp2Alt, .data = {}},
  };
  const std::vector<std::size_t> writesOf = {2, 1, 2, 1};  // a VAG file is its header, then its data
  for (Layout layout : {Layout::InlineHeaders, Layout::HeaderTable}) {
    TempDir dir;
    write_file(dir / "F.SDT", fixtures::build_bank({.layout = layout, .entries = entries, .reversed = true}).bytes);
    write_file(dir / "next.SDT", fixtures::build_bank({.entries = {entries[1]}}).bytes);
    const std::string folder = (dir / "F_extracted/").generic_string();
    const std::string progress = kBanner + "Extracting " + (dir / "F.SDT").generic_string() + "...Extracting " +
                                 (dir / "next.SDT").generic_string() + "...done\n";

    // Writes 1 to 6 and closes 1 to 4: which entry each one belongs to.
    std::vector<std::pair<bool, std::size_t>> failures;  // (at a close?, entry)
    for (std::size_t entry = 0; entry < entries.size(); ++entry)
      for (std::size_t w = 0; w < writesOf[entry]; ++w) failures.push_back({false, entry});
    for (std::size_t entry = 0; entry < entries.size(); ++entry) failures.push_back({true, entry});

    std::size_t writeNumber = 0;
    std::size_t closeNumber = 0;
    for (const auto& [atClose, entry] : failures) {
      // One tree stands for both banks' folders, as one sink did.
      MemoryTreeOpener trees;
      MemoryTree& files = trees.tree;
      if (atClose)
        files.failures.push_back({MemoryTree::Step::close_file, "", "Input/output error", ++closeNumber});
      else
        files.failures.push_back({MemoryTree::Step::write, "", "No space left on device", ++writeNumber});
      grim::CapturedConsole console;
      const std::string what = std::string(atClose ? "close " : "write ") +
                               std::to_string(atClose ? closeNumber : writeNumber);
      EXPECT_EQ(run_in(dir, {"F.SDT", "next.SDT"}, console, trees), 0) << what;
      EXPECT_EQ(console.out_text, progress) << what;
      EXPECT_EQ(console.err_text, "\n\tCouldn't write file " + folder + fixtures::expected_file_name(entries[entry]) +
                                      ": " + (atClose ? "Input/output error" : "No space left on device") + "\n")
          << what;
      // The entries before the failing one are whole; nothing after it was made.
      for (std::size_t before = 0; before < entry; ++before)
        EXPECT_EQ(files.files.at(fixtures::expected_file_name(entries[before])),
                  fixtures::expected_file(entries[before]))
            << what;
      EXPECT_EQ(files.created().size(), entry + 2) << what;  // up to the failing file, then next.SDT's
    }
    EXPECT_EQ(writeNumber, 6u);
    EXPECT_EQ(closeNumber, 4u);
  }
}

TEST(SoundsiftRun, NamesInMessagesShowControlBytesAsEscapes) {
  // Terminal control sequences in names: the messages show them as \xNN; a
  // name of 16 bytes is cut at 16 stored bytes, not at 16 shown characters.
  const std::string retitle = "\x1B]0;pwned\x07\x7F";
  const std::string sixteen(16, '\x1B');
  std::string sixteenShown;
  for (int i = 0; i < 16; ++i) sixteenShown += "\\x1B";
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {retitle, "\\x1B]0;pwned\\x07\\x7F"},
      {sixteen, sixteenShown},
      {"caf\xC3\xA9\t1", "caf\xC3\xA9\\x091"},  // UTF-8 stays as it is
  };
  for (const Case& c : cases) {
    std::vector<Entry> entries = {{.name = c.name, .formatCode = 0x0BAD, .data = fixtures::patterned(3, 1)}};
    Extraction unknown;
    extract_into(unknown, fixtures::build_bank({.entries = entries}).bytes, Layout::InlineHeaders);
    EXPECT_FALSE(unknown.result);
    EXPECT_EQ(unknown.console.err_text, "\n\tUnknown sound format for entry " + c.shown + " (field value: 0x0BAD)\n");

    // A data size the bank cannot back names the entry the same way.
    entries[0].formatCode = fixtures::kVag;
    entries[0].dataSize = 1000;
    Extraction cut;
    extract_into(cut, fixtures::build_bank({.entries = entries}).bytes, Layout::InlineHeaders);
    EXPECT_FALSE(cut.result);
    EXPECT_EQ(cut.console.err_text, "\n\tCouldn't read 1000 bytes for " + c.shown + "'s sound data\n");

    // The file keeps the name's own bytes; a failed create shows them escaped.
    entries[0].dataSize.reset();
    const Bytes good = fixtures::build_bank({.entries = entries}).bytes;
    Extraction refused;
    refused.files.failures.push_back({MemoryTree::Step::create_file, "", "Permission denied"});
    extract_into(refused, good, Layout::InlineHeaders, std::numeric_limits<std::uint64_t>::max(), "B\x1B/");
    EXPECT_FALSE(refused.result);
    EXPECT_EQ(refused.console.err_text,
              "\n\tCouldn't create file B\\x1B/" + c.shown + ".vag: Permission denied\n");
    Extraction kept;
    extract_into(kept, good, Layout::InlineHeaders, std::numeric_limits<std::uint64_t>::max(), "B/");
    EXPECT_TRUE(kept.result);
    EXPECT_EQ(kept.files.created(), std::vector<std::string>{c.name + ".vag"});
  }
}

}  // namespace
}  // namespace soundsift
