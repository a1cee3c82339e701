// The bank writer against the extractor: every rebuilt bank is extracted by
// the built Soundsift program, and each entry's file must hold what the
// rebuild asked for; a bank rebuilt with nothing changed is the original.
#include <gtest/gtest.h>

#include "grimkit/entries.h"
#include "sdt_fixtures.h"
#include "sdt/bank_writer.h"
#include "test_support.h"

namespace {

using namespace soundsift::fixtures;
using sdt::EntryUpdate;

// The tests pick these entries by index, so their order matters: entry 0 is the one that grows,
// entry 2 has 160 bytes that can be replaced at the same size, and entry 3 starts out empty.
std::vector<Entry> some_entries() {
  return {{"HELLO", kVag, 22050, vag_square_wave(3)},
          {"MUSIC.MP2", kMp2, 48000, silent_mp2_frames(2)},
          {"BOOM", kVag, 11025, patterned(160, 3)},
          {"EMPTY", kVag, 8000, {}}};
}

std::vector<BankPlan> plans() {
  std::vector<BankPlan> all;
  // Four plans come out: each layout once in plain order with no gap, and once reversed with a gap
  // of 7, so a rebuild can't rely on data lying in table order or back to back.
  for (const Layout layout : {Layout::InlineHeaders, Layout::HeaderTable})
    for (const bool reversed : {false, true}) all.push_back({layout, some_entries(), reversed, reversed ? 7u : 0u});
  return all;
}

// Extracts `bank` with Soundsift and checks every entry's file.
void expect_extracts_to(const Bytes& bank, const std::vector<Entry>& entries) {
  grim::test::TempDir dir;
  grim::test::write_file(dir / "BANK.SDT", bank);
  const auto run = grim::test::run_program(GRIM_PROGRAM_PATH, {"BANK.SDT"}, dir.path());
  // A failed ASSERT leaves only this helper, not the test that called it, so the caller's loop
  // still goes on to its next plan.
  ASSERT_EQ(run.exit_code, 0);
  ASSERT_EQ(run.err, "");
  for (const Entry& entry : entries)
    EXPECT_TRUE(grim::test::read_file(dir / "BANK_extracted" / expected_file_name(entry)) == expected_file(entry))
        << entry.name;
}

TEST(BankWriter, NothingChangedGivesTheOriginal) {
  for (const BankPlan& plan : plans()) {
    const Bytes original = build_bank(plan).bytes;
    // Default updates ask for no change, while the list below replaces each entry with its own
    // data and rate. Both must give back the same bytes, gaps and data order included.
    std::vector<EntryUpdate> keep(plan.entries.size());
    std::vector<EntryUpdate> same;
    for (const Entry& entry : plan.entries) same.push_back({true, entry.data, entry.sampleRate});
    for (const auto* updates : {&keep, &same}) {
      Bytes rebuilt;
      sdt::RebuildFault fault;
      ASSERT_TRUE(sdt::rebuild_bank(original, *updates, rebuilt, fault)) << static_cast<int>(fault.kind);
      EXPECT_TRUE(rebuilt == original);
    }
  }
}

TEST(BankWriter, ReplacedEntriesExtractWithTheirNewDataAndTheOthersStay) {
  for (const BankPlan& plan : plans()) {
    const Bytes original = build_bank(plan).bytes;
    std::vector<Entry> want = plan.entries;
    std::vector<EntryUpdate> updates(want.size());
    want[0].data = vag_square_wave(9);  // grows
    want[0].sampleRate = 44100;
    updates[0] = {true, want[0].data, 44100};
    want[2].data = patterned(160, 9);   // same size: written where the old data was
    // With nullopt the entry keeps its stored rate, so want[2] still expects 11025.
    updates[2] = {true, want[2].data, std::nullopt};
    want[3].data = patterned(33, 1);    // from empty
    updates[3] = {true, want[3].data, std::nullopt};
    Bytes rebuilt;
    sdt::RebuildFault fault;
    ASSERT_TRUE(sdt::rebuild_bank(original, updates, rebuilt, fault)) << static_cast<int>(fault.kind);
    // Entry 0 got longer and entry 3 went from 0 to 33 bytes, so the bank has to be larger. Entry
    // 1 has a default update and is checked below as the one that stays.
    ASSERT_GT(rebuilt.size(), original.size());
    expect_extracts_to(rebuilt, want);
  }
}

TEST(BankWriter, DataSharedByTwoEntriesIsNeverWrittenOver) {
  BankPlan plan{Layout::HeaderTable, some_entries()};
  // Entry 2 gets the same data as entry 0 so that the size in its header still fits once its
  // offset points at entry 0's bytes.
  plan.entries[2].data = plan.entries[0].data;
  Bank bank = build_bank(plan);
  set_u32(bank.bytes, 4 + 4 * 2, bank.offsets[0]);  // entry 2 reads entry 0's bytes
  std::vector<EntryUpdate> updates(plan.entries.size());
  std::vector<Entry> want = plan.entries;
  // The new data is as long as the old, so by size alone it could go into the old place. That
  // would change entry 2 as well, whose expected data in want is still the shared bytes.
  want[0].data = Bytes(plan.entries[0].data.size(), 0x55);
  updates[0] = {true, want[0].data, std::nullopt};
  Bytes rebuilt;
  sdt::RebuildFault fault;
  ASSERT_TRUE(sdt::rebuild_bank(bank.bytes, updates, rebuilt, fault)) << static_cast<int>(fault.kind);
  expect_extracts_to(rebuilt, want);
}

TEST(BankWriter, RefusesBanksThatFailTheirOwnCheck) {
  const Bank good = build_bank({Layout::HeaderTable, some_entries()});
  struct Case {
    const char* what;
    Bytes bank;
    std::string error;
  };
  Bytes past_end = good.bytes;
  // In this layout the offsets lead to the data and the headers stand in their own block, so entry
  // 1's header stays readable and only its data runs out of the file.
  set_u32(past_end, 4 + 4 * 1, static_cast<std::uint32_t>(past_end.size() - 10));
  Bytes unknown = good.bytes;
  // The sum is 4 count bytes, 16 offset bytes, two headers of 40 bytes and 0x1A within the third,
  // which is byte 126. Only the low byte changes, hence 0x8099 in the message.
  unknown[4 + 4 * 4 + 40 * 2 + 0x1A] = 0x99;  // formatCode of entry 2
  const Bank inline_bank = build_bank({Layout::InlineHeaders, some_entries()});
  Bytes long_table = inline_bank.bytes;
  long_table[0] = 0xFF;  // 65535 entries: their offsets pass the end
  long_table[1] = 0xFF;
  Bytes header_outside = inline_bank.bytes;
  // Here the offsets lead to the headers, and 10 bytes can't hold a header of 40.
  set_u32(header_outside, 4 + 4 * 1, static_cast<std::uint32_t>(header_outside.size() - 10));
  const Case cases[] = {
      {"not a bank", Bytes{1, 2, 3}, "it is not an SDT sound bank"},
      {"offset table past the end", long_table, "its offset table reaches past the end of the file"},
      {"header past the end", header_outside, "the header of entry 1 reaches past the end of the file"},
      {"data past the end", past_end, "the data of entry 1 (MUSIC.MP2) reaches past the end of the file"},
      {"unknown format", unknown, "entry 2 (BOOM) has the unknown format code 0x8099"},
  };
  for (const Case& c : cases) {
    Bytes rebuilt;
    sdt::RebuildFault fault;
    // The four updates change nothing, so the refusal comes from the bank itself. Damage must also
    // be the answer where the bank's count isn't four, as with the 65535 entries.
    EXPECT_FALSE(sdt::rebuild_bank(c.bank, std::vector<EntryUpdate>(4), rebuilt, fault)) << c.what;
    EXPECT_EQ(fault.kind, sdt::RebuildFailure::damaged) << c.what;
    // The text is grimkit's, which packs with the writer.
    grim::MemorySource source(c.bank);
    sdt::BankWalk walk;
    sdt::walk_bank(source, walk);
    EXPECT_EQ(grimkit::rebuild_fault_text(fault, walk), c.error) << c.what;
  }
}

}  // namespace
