// The progress line: drawn at most ten times a second by the clock it is
// given, in place, cut to the terminal's width, erased before other text and
// at the end; and what extract's line counts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "platform/console.h"
#include "grimkit/extract.h"
#include "grimkit/progress.h"
#include "memory_tree.h"
#include "sdt_fixtures.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using grimkit::ProgressLine;

struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  ProgressLine::Clock function() {
    return [this] { return now; };
  }
};

TEST(ProgressLine, RedrawsAtMostTenTimesASecondAndClearsAtTheEnd) {
  grim::CapturedConsole console;
  FakeClock clock;
  ProgressLine line(console, true, clock.function());
  line.add_total(40);
  // 30 entries within the first 99 ms: nothing drawn yet.
  for (int i = 0; i < 30; ++i) {
    clock.now += 3ms;
    line.entry_done(1024);
  }
  EXPECT_EQ(console.err_text, "");
  clock.now += 10ms;  // 100 ms after the start
  line.entry_done(1024);
  const std::string first = "\r31 of 40 entries, 31.0 KiB, 310.0 KiB/s";
  EXPECT_EQ(console.err_text, first);
  // Nine more within 99 ms of that drawing: still the one line.
  for (int i = 0; i < 9; ++i) {
    clock.now += 11ms;
    line.entry_done(0);
  }
  EXPECT_EQ(console.err_text, first);
  EXPECT_EQ(console.out_text, "");
  line.finish();
  const std::string blank = "\r" + std::string(first.size() - 1, ' ') + "\r";
  EXPECT_EQ(console.err_text, first + blank);
  clock.now += 1s;
  line.entry_done(0);  // nothing after the end
  EXPECT_EQ(console.err_text, first + blank);
}

TEST(ProgressLine, HiddenBeforeOtherTextAndShorterLinesOverwriteLongerOnes) {
  grim::CapturedConsole console;
  FakeClock clock;
  ProgressLine line(console, true, clock.function());
  line.add_total(2);
  clock.now += 100ms;
  line.entry_done(5u << 20);  // "1 of 2 entries, 5.0 MiB, 50.0 MiB/s"
  line.hide();
  line.hide();  // nothing left to erase
  clock.now += 900ms;
  line.entry_done(0);  // "2 of 2 entries, 5.0 MiB, 5.0 MiB/s": one character shorter
  const std::string first = "\r1 of 2 entries, 5.0 MiB, 50.0 MiB/s";
  const std::string blank = "\r" + std::string(first.size() - 1, ' ') + "\r";
  EXPECT_EQ(console.err_text, first + blank + "\r2 of 2 entries, 5.0 MiB, 5.0 MiB/s");
  EXPECT_EQ(line.text(), "2 of 2 entries, 5.0 MiB, 5.0 MiB/s");
}

// Cut to one column less than the terminal's width, so that it never wraps:
// every drawing and erasing stays within that many columns, and a shorter
// line still covers the longer one before it.
TEST(ProgressLine, CutToTheTerminalsWidth) {
  const std::string full = "1 of 2 entries, 5.0 MiB, 50.0 MiB/s";
  const struct {
    std::size_t columns;
    std::string first;   // the first drawing, after its "\r"
    std::string second;  // the second, with the spaces over the first
    std::size_t erased;  // the columns the erasing at the end covers
  } rows[] = {
      {30, "1 of 2 entries, 5.0 MiB, 50.0", "2 of 2 entries, 5.0 MiB, 5.0 ", 29},
      {31, "1 of 2 entries, 5.0 MiB, 50.0 ", "2 of 2 entries, 5.0 MiB, 5.0 M", 30},
      {34, "1 of 2 entries, 5.0 MiB, 50.0 MiB", "2 of 2 entries, 5.0 MiB, 5.0 MiB/", 33},
      {35, "1 of 2 entries, 5.0 MiB, 50.0 MiB/", "2 of 2 entries, 5.0 MiB, 5.0 MiB/s", 34},
      {36, full, "2 of 2 entries, 5.0 MiB, 5.0 MiB/s ", 34},
      {80, full, "2 of 2 entries, 5.0 MiB, 5.0 MiB/s ", 34},
      {0, full, "2 of 2 entries, 5.0 MiB, 5.0 MiB/s ", 34},
      {2, "1", "2", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.columns);
    grim::CapturedConsole console;
    FakeClock clock;
    ProgressLine line(console, true, clock.function(), row.columns);
    line.add_total(2);
    clock.now += 100ms;
    line.entry_done(5u << 20);
    clock.now += 900ms;
    line.entry_done(0);
    line.finish();
    const std::string blank = "\r" + std::string(row.erased, ' ') + "\r";
    EXPECT_EQ(console.err_text, "\r" + row.first + "\r" + row.second + blank);
    if (row.columns == 0) continue;
    EXPECT_LT(row.first.size(), row.columns);
    EXPECT_LT(row.second.size(), row.columns);
  }
}

// A terminal of one column has no room for any of it: nothing is drawn,
// nothing erased.
TEST(ProgressLine, NothingOnATerminalOfOneColumn) {
  grim::CapturedConsole console;
  FakeClock clock;
  ProgressLine line(console, true, clock.function(), 1);
  line.add_total(1);
  clock.now += 1s;
  line.entry_done(1);
  line.hide();
  line.finish();
  EXPECT_EQ(console.both_text, "");
}

TEST(ProgressLine, NeverWhenNotShown) {
  grim::CapturedConsole console;
  FakeClock clock;
  ProgressLine line(console, false, clock.function());
  line.add_total(1000);
  for (int i = 0; i < 1000; ++i) {
    clock.now += 50ms;
    line.entry_done(1);
  }
  line.hide();
  line.finish();
  EXPECT_EQ(console.both_text, "");
}

// What extract's line counts: each selected entry once (a folder, a file, a
// bank inside an archive that becomes three files, a sound of a bank FILE),
// a FILE's opening never, so that it never says more done than known.
TEST(ProgressLine, ExtractCountsEachSelectedEntryOnce) {
  namespace fx = unbaler::fixtures;
  namespace sdt_fx = soundsift::fixtures;
  sdt_fx::BankPlan plan;
  for (const char* name : {"A", "B", "C"})
    plan.entries.push_back({.name = name, .formatCode = sdt_fx::kMp2, .data = sdt_fx::silent_mp2_frames(1)});
  const auto bank = sdt_fx::build_bank(plan).bytes;
  fx::FixtureFolder root;
  root.files = {fx::stored_file("a", fx::bytes_of("a"))};
  root.folders = {fx::FixtureFolder{"maps",
                                    {fx::stored_file("level.map", fx::bytes_of("m"))},
                                    {fx::FixtureFolder{"deeper", {fx::stored_file("x", fx::bytes_of("x"))}, {}}}},
                  fx::FixtureFolder{"empty", {}, {}},
                  fx::FixtureFolder{"snd", {fx::stored_file("V.SDT", bank)}, {}}};
  grim::test::TempDir dir;
  grim::test::write_file(dir / "D.LNK", fx::build_archive(root));
  grim::test::write_file(dir / "B.SDT", bank);
  const std::vector<std::string> files = {(dir / "D.LNK").string(), (dir / "missing").string(),
                                          (dir / "B.SDT").string()};
  const struct {
    std::vector<std::string> excludes;
    unsigned long long entries;  // 8 of the archive (4 folders among them), 3 of the bank
  } rows[] = {{{}, 11}, {{"maps/deeper/"}, 9}, {{"*"}, 0}};
  for (const auto& row : rows) {
    for (unsigned jobs : {1u, 4u}) {
      SCOPED_TRACE(::testing::PrintToString(row.excludes) + " on " + std::to_string(jobs) + " jobs");
      grimkit::Options options;
      options.command = grimkit::Command::extract;
      options.files = files;
      options.excludes = row.excludes;
      options.deep = true;
      options.jobs = jobs;
      grimkit::ExtractSettings settings;
      settings.progress = true;
      std::chrono::steady_clock::time_point now{};
      settings.clock = [&now] { return now += 200ms; };  // every entry is due a drawing
      grim::testing::MemoryTree tree;
      grim::CapturedConsole console;
      EXPECT_EQ(grimkit::extract_into(tree, options, console, settings), 1);  // the missing FILE
      std::vector<std::pair<unsigned long long, unsigned long long>> drawn;
      const std::string& err = console.err_text;
      for (std::size_t at = err.find('\r'); at != std::string::npos; at = err.find('\r', at + 1)) {
        unsigned long long done = 0;
        unsigned long long total = 0;
        if (std::sscanf(err.c_str() + at + 1, "%llu of %llu entries, ", &done, &total) == 2)
          drawn.emplace_back(done, total);
      }
      ASSERT_EQ(drawn.size(), row.entries);
      for (std::size_t k = 0; k < drawn.size(); ++k) {
        EXPECT_EQ(drawn[k].first, k + 1);
        EXPECT_LE(drawn[k].first, drawn[k].second);
      }
      if (!drawn.empty()) {
        EXPECT_EQ(drawn.back(), std::make_pair(row.entries, row.entries));
      }
    }
  }
}

TEST(ProgressLine, ByteAmounts) {
  EXPECT_EQ(grimkit::byte_amount(0), "0 B");
  EXPECT_EQ(grimkit::byte_amount(1023), "1023 B");
  EXPECT_EQ(grimkit::byte_amount(1024), "1.0 KiB");
  EXPECT_EQ(grimkit::byte_amount(1536.0 * 1024 * 1024), "1.5 GiB");
  EXPECT_EQ(grimkit::byte_amount(3.0 * 1024 * 1024 * 1024 * 1024 * 1024), "3072.0 TiB");
}

}  // namespace
