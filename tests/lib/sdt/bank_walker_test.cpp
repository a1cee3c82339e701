// The walk over a bank's entries: every fault it reports, with the numbers
// the programs' messages need, in either mode; and the whole walk of a bank
// in memory, with the first fault in table order.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "bytes/text.h"
#include "sdt/bank_walker.h"
#include "sdt_fixtures.h"
#include "test_support.h"

namespace sdt {
namespace {

namespace fixtures = soundsift::fixtures;
using fixtures::Bank;
using fixtures::Bytes;
using fixtures::Entry;
using fixtures::Layout;

// The expectations below lean on these entries. The sizes 100, 77, 5 and 33 come back as fault
// sizes, and their number fixes the offset table at 16 bytes (4 to 20) and the header table at 160
// bytes (20 to 180). The sizes all differ, so a fault that mixes up two entries shows. Changing an
// entry here means changing the tables of expected faults.
std::vector<Entry> four_entries() {
  return {
      {.name = "BOOM.VAG", .formatCode = fixtures::kVag, .data = fixtures::patterned(100, 1)},
      {.name = "THEME", .formatCode = fixtures::kMp2, .data = fixtures::patterned(77, 2)},
      {.name = "TICK", .formatCode = fixtures::kMp2Alt, .data = fixtures::patterned(5, 3)},
      {.name = "HI", .formatCode = fixtures::kVag, .data = fixtures::patterned(33, 4)},
  };
}

// Every number of a fault, so that a wrong one shows by name.
std::string shown(const WalkFault& fault) {
  // The enums and the 64-bit positions are cast so that each argument has exactly the type its
  // format specifier reads, whatever type std::uint64_t is on the platform.
  return grim::format_text("kind %d how %d error %d count %u entry %zu at %llu size %llu code 0x%04X",
                           static_cast<int>(fault.kind), static_cast<int>(fault.how), fault.system_error,
                           static_cast<unsigned>(fault.count), fault.entry,
                           static_cast<unsigned long long>(fault.at), static_cast<unsigned long long>(fault.size),
                           static_cast<unsigned>(fault.format_code));
}

// Builds an expected fault. The count defaults to 4, the number of entries in four_entries(); a
// case where the count itself could not be read passes 0.
WalkFault fault(BankFault kind, Shortfall how, int error, std::size_t entry, std::uint64_t at, std::uint64_t size,
                std::uint16_t count = 4) {
  // The format code has no parameter and keeps its default, so a test that expects an unknown
  // format sets it afterwards.
  return {.kind = kind, .how = how, .system_error = error, .count = count, .entry = entry, .at = at, .size = size};
}

// Walks as a program does: start, then each entry placed and its data read.
// Strict stops at the first fault, tolerant goes on with the next entry.
// Gives every fault met, in order.
std::vector<std::string> faults_of_walk(grim::ByteSource& source, Layout layout, WalkMode mode) {
  std::vector<std::string> met;
  BankWalker walker(source, fixtures::sdt_layout(layout), mode);
  WalkFault start_fault;
  // The fault and the result are looked at separately because start can report a fault and still
  // succeed: in tolerant mode a header table that runs past the end is noted, and the headers that
  // are there are still walked.
  const bool started = walker.start(start_fault);
  if (start_fault.kind != BankFault::none) met.push_back(shown(start_fault));
  if (!started) return met;
  for (std::size_t index = 0; index < walker.count(); ++index) {
    const BankEntryPlace entry = walker.place(index);
    WalkFault read_fault;
    grim::ByteBuffer data;
    // Data is read only for an entry placed without a fault, so an entry adds at most one fault to
    // the list. A faultless entry takes the continue branch and skips the strict stop below.
    if (entry.fault.kind != BankFault::none)
      met.push_back(shown(entry.fault));
    else if (!walker.read_data(entry, data, read_fault))
      met.push_back(shown(read_fault));
    else
      continue;
    // Reached only after a fault, which ends a strict walk; a tolerant one goes on with the next
    // index.
    if (mode == WalkMode::strict) break;
  }
  return met;
}

TEST(BankWalker, ReportsEveryFaultWithItsNumbersInEitherMode) {
  const Bank inline_bank = fixtures::build_bank({.layout = Layout::InlineHeaders, .entries = four_entries()});
  const Bank table_bank = fixtures::build_bank({.layout = Layout::HeaderTable, .entries = four_entries()});
  // Kept at 64 bits like the fault positions. It serves to point a header 10 bytes before the end,
  // where 40 are needed.
  const std::uint64_t inline_size = inline_bank.bytes.size();
  // Header table cut inside its third header, behind the entries' data.
  const Bytes table_cut(table_bank.bytes.begin(), table_bank.bytes.begin() + 20 + 2 * 40 + 5);
  Bytes header_outside = inline_bank.bytes;
  // The offset of entry 1 lies at 4 + 4 * 1 = 8, behind the four-byte count and the offset of
  // entry 0. The other offsets stay, so a tolerant walk meets this one fault only.
  fixtures::set_u32(header_outside, 4 + 4 * 1, static_cast<std::uint32_t>(inline_size - 10));
  std::vector<Entry> oversized = four_entries();
  // Only the size the header states grows; the data stays 77 bytes. The expected fault carries the
  // stated size, not what the bank holds.
  oversized[1].dataSize = 0x7FFFFFFF;
  const Bank oversized_bank = fixtures::build_bank({.layout = Layout::HeaderTable, .entries = oversized});
  // Positions in the table bank only. The oversized and inline cases take theirs from their own
  // bank, since an offset in the inline layout points at a header, not at data.
  const std::uint32_t* const offsets = table_bank.offsets.data();

  struct Case {
    const char* what;
    Bytes bank;
    Layout layout;
    WalkMode mode;
    // An error of 0 stands for a file that simply ends, and the fault then carries system error 0
    // with the same read_short.
    std::optional<std::pair<std::uint64_t, int>> cut;  // a CutSource: where, and its error
    // In the order the walk meets them; empty for a bank that must walk without a fault.
    std::vector<WalkFault> want;
  };
  using enum BankFault;
  using enum Shortfall;
  // The cut table bank has 20 + 80 + 5 = 105 bytes, so headers 0 and 1 are whole and entry 2 is
  // the first without one, which is the entry the headers_cut fault names. Tolerant mode then
  // finds the data of 0 and 1 past the end, and headers 2 and 3 missing at 20 + 40 * 2 = 100 and
  // at 140. A read error in the header table, by contrast, ends even a tolerant walk at the start.
  const Case cases[] = {
      {"whole inline bank", inline_bank.bytes, Layout::InlineHeaders, WalkMode::strict, {}, {}},
      {"whole table bank", table_bank.bytes, Layout::HeaderTable, WalkMode::tolerant, {}, {}},
      {"entry count gone (read error)", inline_bank.bytes, Layout::InlineHeaders, WalkMode::strict,
       {{2, EIO}}, {fault(count_unread, read_short, EIO, 0, 0, 4, 0)}},
      {"entry count gone (file cut)", table_bank.bytes, Layout::HeaderTable, WalkMode::tolerant,
       {{2, 0}}, {fault(count_unread, read_short, 0, 0, 0, 4, 0)}},
      {"offset table past the end", Bytes(inline_bank.bytes.begin(), inline_bank.bytes.begin() + 12),
       Layout::InlineHeaders, WalkMode::tolerant, {}, {fault(offsets_cut, past_end, 0, 0, 4, 16)}},
      {"offset table read error", table_bank.bytes, Layout::HeaderTable, WalkMode::strict,
       {{10, EIO}}, {fault(offsets_cut, read_short, EIO, 0, 4, 16)}},
      {"header table past the end, strict", table_cut, Layout::HeaderTable, WalkMode::strict, {},
       {fault(headers_cut, past_end, 0, 2, 20, 160)}},
      {"header table past the end, tolerant: the headers there are walked", table_cut, Layout::HeaderTable,
       WalkMode::tolerant, {},
       {fault(headers_cut, past_end, 0, 2, 20, 160), fault(data_cut, past_end, 0, 0, offsets[0], 100),
        fault(data_cut, past_end, 0, 1, offsets[1], 77), fault(header_cut, past_end, 0, 2, 100, 40),
        fault(header_cut, past_end, 0, 3, 140, 40)}},
      {"header table read error", table_bank.bytes, Layout::HeaderTable, WalkMode::tolerant,
       {{30, EIO}}, {fault(headers_cut, read_short, EIO, 0, 20, 160)}},
      {"inline header outside the bank, strict", header_outside, Layout::InlineHeaders, WalkMode::strict, {},
       {fault(header_cut, past_end, 0, 1, inline_size - 10, 40)}},
      {"inline header outside the bank, tolerant: the next entries are walked", header_outside,
       Layout::InlineHeaders, WalkMode::tolerant, {}, {fault(header_cut, past_end, 0, 1, inline_size - 10, 40)}},
      {"inline header read error", inline_bank.bytes, Layout::InlineHeaders, WalkMode::strict,
       {{inline_bank.offsets[0] + 4, EIO}}, {fault(header_cut, read_short, EIO, 0, inline_bank.offsets[0], 40)}},
      {"data past the end", oversized_bank.bytes, Layout::HeaderTable, WalkMode::strict, {},
       {fault(data_cut, past_end, 0, 1, oversized_bank.offsets[1], 0x7FFFFFFF)}},
      {"data read error", table_bank.bytes, Layout::HeaderTable, WalkMode::tolerant,
       {{offsets[1] + 10, EIO}},
       {fault(data_cut, read_short, EIO, 1, offsets[1], 77), fault(data_cut, read_short, EIO, 2, offsets[2], 5),
        fault(data_cut, read_short, EIO, 3, offsets[3], 33)}},
      {"data cut while read", table_bank.bytes, Layout::HeaderTable, WalkMode::strict,
       {{offsets[1] + 10, 0}}, {fault(data_cut, read_short, 0, 1, offsets[1], 77)}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> want;
    // Compared as text, so a failed case prints both lists with every number readable.
    for (const WalkFault& f : c.want) want.push_back(shown(f));
    if (c.cut) {
      grim::test::CutSource source(c.bank, c.cut->first, c.cut->second);
      EXPECT_EQ(faults_of_walk(source, c.layout, c.mode), want) << c.what;
    } else {
      grim::MemorySource source(c.bank);
      EXPECT_EQ(faults_of_walk(source, c.layout, c.mode), want) << c.what;
    }
  }
}

TEST(BankWalker, PlacesHeadersAndDataWhereEachLayoutPutsThem) {
  for (const Layout layout : {Layout::InlineHeaders, Layout::HeaderTable})
    for (const bool reversed : {false, true}) {
      const Bank bank = fixtures::build_bank({layout, four_entries(), reversed, 3});
      grim::MemorySource source(bank.bytes);
      BankWalker walker(source, fixtures::sdt_layout(layout), WalkMode::strict);
      WalkFault started;
      // Asserted, not just expected, because count and place build on a successful start.
      ASSERT_TRUE(walker.start(started));
      ASSERT_EQ(walker.count(), 4u);
      for (std::size_t index = 0; index < 4; ++index) {
        // A copy, because four_entries() returns a temporary vector and a reference into it would
        // dangle.
        const Entry want = four_entries()[index];
        const BankEntryPlace entry = walker.place(index);
        // An inline bank's offset leads to the entry's header, with the data 40 bytes on. In the
        // table layout headers stand at fixed places, entry 2 at 20 + 80 = 100, and the offset
        // leads to the data.
        const std::uint64_t header_at = layout == Layout::InlineHeaders ? bank.offsets[index] : 20 + 40 * index;
        EXPECT_EQ(entry.index, index);
        EXPECT_EQ(entry.header_at, header_at);
        EXPECT_EQ(entry.data_at, layout == Layout::InlineHeaders ? header_at + 40 : bank.offsets[index]);
        EXPECT_EQ(name_text(entry.header), want.name);
        grim::ByteBuffer data;
        WalkFault read;
        ASSERT_TRUE(walker.read_data(entry, data, read));
        EXPECT_EQ(Bytes(data.span().begin(), data.span().end()), want.data) << want.name;
      }
    }
}

TEST(WalkBank, ListsEveryEntryWithItsOwnFaultAndFindsTheFirstInTableOrder) {
  std::vector<Entry> entries = four_entries();
  entries[1].formatCode = 0x1234;
  entries[3].dataSize = 0x10000;
  const Bank bank = fixtures::build_bank({.layout = Layout::HeaderTable, .entries = entries});
  grim::MemorySource source(bank.bytes);
  BankWalk walk;
  // Faults of single entries do not fail the walk; each is kept with its entry. The layout is not
  // passed in, so the walk has to find it by itself.
  EXPECT_TRUE(walk_bank(source, walk));
  EXPECT_EQ(walk.layout, BankLayout::HeaderTable);
  ASSERT_EQ(walk.entries.size(), 4u);
  WalkFault unknown = fault(BankFault::unknown_format, Shortfall::past_end, 0, 1, 0, 0);
  unknown.format_code = 0x1234;
  EXPECT_EQ(shown(walk.entries[0].fault), shown(WalkFault{}));
  EXPECT_EQ(shown(walk.entries[1].fault), shown(unknown));
  EXPECT_EQ(shown(walk.entries[3].fault),
            shown(fault(BankFault::data_cut, Shortfall::past_end, 0, 3, bank.offsets[3], 0x10000)));
  // Entries 1 and 3 both have faults; the lower index wins.
  EXPECT_EQ(shown(first_fault(walk)), shown(unknown));

  // A cut header table is the bank's fault; the first fault in table order
  // is the first entry's that the bank holds no whole header for, or an
  // earlier entry's.
  const Bank whole = fixtures::build_bank({.layout = Layout::HeaderTable, .entries = four_entries()});
  // 140 bytes: three whole headers, and none of the fourth.
  Bytes cut(whole.bytes.begin(), whole.bytes.begin() + 20 + 40 * 3);
  // Entry 0's data now ends at 20 + 100 = 120, inside the 140 bytes, so entry 0 has no fault and
  // entry 1 becomes the first with one, ahead of entry 3 with its missing header.
  fixtures::set_u32(cut, 4, 20);  // entry 0's data: its own header, 100 bytes from 20
  grim::MemorySource cut_source(cut);
  EXPECT_FALSE(walk_bank(cut_source, walk));
  EXPECT_EQ(walk.fault.kind, BankFault::headers_cut);
  EXPECT_EQ(shown(first_fault(walk)), shown(fault(BankFault::data_cut, Shortfall::past_end, 0, 1, whole.offsets[1], 77)));

  // Shorter than the four-byte entry count.
  const Bytes not_a_bank = {1, 2, 3};
  grim::MemorySource other(not_a_bank);
  EXPECT_FALSE(walk_bank(other, walk));
  EXPECT_EQ(walk.fault.kind, BankFault::not_a_bank);
  // The same walk object was filled by the earlier calls, so this also shows that a refused bank
  // leaves no old entries behind.
  EXPECT_TRUE(walk.entries.empty());
}

}  // namespace
}  // namespace sdt
