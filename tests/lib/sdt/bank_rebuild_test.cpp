// A rebuilt bank where an entry's sound data stays and only its sample rate
// changes: the new rate lands in that entry's header and no other byte moves.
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

}  // namespace
