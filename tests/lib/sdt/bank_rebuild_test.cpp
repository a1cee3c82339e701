// The bank writer on banks it must rebuild: an entry whose rate alone
// changes, where new data of each size goes, data that holds other entries'
// headers, and a number of updates that is not the number of entries.
#include <gtest/gtest.h>

#include "bytes/byte_fields.h"
#include "sdt/bank_writer.h"
#include "sdt_fixtures.h"

namespace {

using namespace soundsift::fixtures;

TEST(BankRebuild, ARateAloneChangedReachesTheEntrysHeaderAndNothingElse) {
  const std::vector<Entry> entries = {{"HELLO", kVag, 22050, vag_square_wave(3)},
                                      {"TUNE", kMp2, 48000, silent_mp2_frames(1)},
                                      {"BOOM", kVag, 11025, patterned(160, 3)}};
  struct Case {
    const char* name;
    std::size_t entry;
    std::uint16_t rate;
  };
  const Case cases[] = {{"the first entry", 0, 44100}, {"the last entry", 2, 8000}, {"an MP2 entry", 1, 32000},
                        {"the rate it had", 0, 22050}};
  for (const Layout layout : {Layout::InlineHeaders, Layout::HeaderTable}) {
    for (const bool reversed : {false, true}) {
      const Bank bank = build_bank({layout, entries, reversed, reversed ? 5u : 0u});
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (layout == Layout::InlineHeaders ? " inline" : " table") +
                     (reversed ? " reversed" : ""));
        std::vector<sdt::EntryUpdate> updates(entries.size());
        updates[c.entry] = {true, entries[c.entry].data, c.rate};
        Bytes rebuilt;
        sdt::RebuildFault fault;
        ASSERT_TRUE(sdt::rebuild_bank(bank.bytes, updates, rebuilt, fault)) << static_cast<int>(fault.kind);
        const std::size_t header_at = layout == Layout::InlineHeaders ? bank.offsets[c.entry]
                                                                      : 4 + 4 * entries.size() + 40 * c.entry;
        Bytes want = bank.bytes;
        grim::store_le16(want, header_at + 0x18, c.rate);
        EXPECT_TRUE(rebuilt == want);
      }
    }
  }
}

// New data of the entry's size goes over the old data; shorter or longer
// data goes behind the end (in the inline layout behind a copy of its
// header), the old bytes left as they were.
TEST(BankRebuild, OnlyDataOfTheSameSizeGoesWhereTheOldLay) {
  const std::vector<Entry> entries = {{"HELLO", kVag, 22050, patterned(64, 1)},
                                      {"TUNE", kMp2, 48000, silent_mp2_frames(1)}};
  for (const Layout layout : {Layout::InlineHeaders, Layout::HeaderTable}) {
    const Bank bank = build_bank({layout, entries});
    const bool inline_headers = layout == Layout::InlineHeaders;
    const std::size_t header_at = inline_headers ? bank.offsets[0] : 4 + 4 * entries.size();
    const std::size_t data_at = inline_headers ? header_at + 40 : bank.offsets[0];
    for (const std::size_t size : {std::size_t{64}, std::size_t{48}, std::size_t{80}}) {
      SCOPED_TRACE(std::to_string(size) + (inline_headers ? " inline" : " table"));
      const Bytes fresh = patterned(size, 7);
      std::vector<sdt::EntryUpdate> updates(entries.size());
      updates[0] = {true, fresh, std::nullopt};
      Bytes rebuilt;
      sdt::RebuildFault fault;
      ASSERT_TRUE(sdt::rebuild_bank(bank.bytes, updates, rebuilt, fault)) << static_cast<int>(fault.kind);
      Bytes want = bank.bytes;
      if (size == 64) {
        std::copy(fresh.begin(), fresh.end(), want.begin() + static_cast<std::ptrdiff_t>(data_at));
      } else {
        grim::store_le32(want, 4, static_cast<std::uint32_t>(want.size()));
        std::size_t moved_header = header_at;
        if (inline_headers) {
          moved_header = want.size();
          want.insert(want.end(), bank.bytes.begin() + static_cast<std::ptrdiff_t>(header_at),
                      bank.bytes.begin() + static_cast<std::ptrdiff_t>(header_at + 40));
        }
        grim::store_le32(want, moved_header + 4, static_cast<std::uint32_t>(size));
        want.insert(want.end(), fresh.begin(), fresh.end());
      }
      EXPECT_TRUE(rebuilt == want);
    }
  }
}

// An entry whose data covers the other entries' headers is never written
// over in place: its new data goes behind the end and the headers stay.
TEST(BankRebuild, DataThatHoldsOtherEntriesHeadersIsNotWrittenOver) {
  std::vector<Entry> entries = {{"HELLO", kVag, 22050, patterned(40, 1)},
                                {"TUNE", kMp2, 48000, silent_mp2_frames(1)},
                                {"BOOM", kVag, 11025, patterned(120, 3)}};
  Bank bank = build_bank({Layout::HeaderTable, entries});
  const std::size_t table_at = 4 + 4 * entries.size();
  set_u32(bank.bytes, 4 + 4 * 2, static_cast<std::uint32_t>(table_at));  // entry 2's data: the three headers
  std::vector<sdt::EntryUpdate> updates(entries.size());
  const Bytes fresh(120, 0x55);
  updates[2] = {true, fresh, std::nullopt};
  Bytes rebuilt;
  sdt::RebuildFault fault;
  ASSERT_TRUE(sdt::rebuild_bank(bank.bytes, updates, rebuilt, fault)) << static_cast<int>(fault.kind);
  Bytes want = bank.bytes;
  grim::store_le32(want, 4 + 4 * 2, static_cast<std::uint32_t>(bank.bytes.size()));
  want.insert(want.end(), fresh.begin(), fresh.end());
  EXPECT_TRUE(rebuilt == want);
}

// The updates name every entry of the bank, no fewer and no more.
TEST(BankRebuild, RefusesAnotherNumberOfUpdatesThanEntries) {
  const std::vector<Entry> entries = {{"HELLO", kVag, 22050, vag_square_wave(2)},
                                      {"BOOM", kVag, 11025, patterned(160, 3)}};
  const Bank bank = build_bank({Layout::InlineHeaders, entries});
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(count);
    std::vector<sdt::EntryUpdate> updates(count, sdt::EntryUpdate{true, patterned(7, 9), 8000});
    Bytes rebuilt;
    sdt::RebuildFault fault;
    EXPECT_FALSE(sdt::rebuild_bank(bank.bytes, updates, rebuilt, fault));
    EXPECT_EQ(fault.kind, sdt::RebuildFailure::count_differs);
    EXPECT_EQ(fault.entries, entries.size());
    EXPECT_EQ(fault.updates, count);
  }
}

}  // namespace
