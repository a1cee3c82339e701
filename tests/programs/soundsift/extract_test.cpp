// The two extraction loops on banks in memory, written into an output tree in
// memory (the bank's folder): whole banks, the cases the format allows, and
// damaged banks.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "memory_tree.h"
#include "sdt_fixtures.h"
#include "soundsift/bank_extractor.h"
#include "test_support.h"

namespace soundsift {
namespace {

using fixtures::Bank;
using fixtures::BankPlan;
using fixtures::Bytes;
using fixtures::Entry;
using fixtures::Layout;
using fixtures::set_u32;
using grim::testing::MemoryTree;

// The slash at the end is part of the text, so it shows up in messages such as "B_extracted/'s
// offsets array". The names in the memory tree come without the folder.
const std::string kFolder = "B_extracted/";

struct Extraction {
  bool result = false;
  MemoryTree files;
  grim::CapturedConsole console;
};

// The source is passed in so that a test can use one that fails, and the layout is the caller's
// choice, not something found out from the bytes.
Extraction extract_from(grim::ByteSource& source, Layout layout) {
  Extraction run;
  // The output works on run's own tree and console. That is how the files and messages get into
  // the returned value.
  BankOutput output{.outputPath = kFolder, .nameArea = kFolder.size(), .files = run.files, .console = run.console};
  run.result = extract_bank(source, sdt_layout(layout), output);
  return run;
}

Extraction extract(const Bytes& bank, Layout layout) {
  grim::MemorySource source(bank);
  return extract_from(source, layout);
}

// What the folder must hold after the given entries were written in order.
std::map<std::string, Bytes> expected_files(const std::vector<Entry>& entries) {
  std::map<std::string, Bytes> files;
  // Assigning by key lets a later entry with the same file name replace an earlier one, which is
  // also what the extraction is expected to do.
  for (const Entry& entry : entries) files[fixtures::expected_file_name(entry)] = fixtures::expected_file(entry);
  return files;
}

// Byte i is seed + 13 * i, cut to 8 bits: counting(5, 3) gives 3, 16, 29, 42, 55. Different seeds
// make data that went to the wrong entry show up as a difference.
Bytes counting(std::size_t size, std::uint8_t seed) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 13);
  return out;
}

// The damage cases depend on this order and on the sizes 100, 77, 5 and 33, which add up to 215.
// The third name is 16 characters long and has to come out whole in file names and messages.
std::vector<Entry> mixed_entries() {
  return {
      {.name = "BOOM.VAG", .formatCode = fixtures::kVag, .sampleRate = 22050, .data = counting(100, 1)},
      {.name = "THEME", .formatCode = fixtures::kMp2, .sampleRate = 48000, .data = counting(77, 2)},
      {.name = "SIXTEENCHARSNAME", .formatCode = fixtures::kMp2Alt, .sampleRate = 0, .data = counting(5, 3)},
      {.name = "HI", .formatCode = fixtures::kVag, .sampleRate = 44100, .data = counting(33, 4)},
  };
}

TEST(ExtractBank, WritesEveryEntryOfEitherLayoutInAnyPlacement) {
  for (Layout layout : {Layout::InlineHeaders, Layout::HeaderTable}) {
    for (bool reversed : {false, true}) {
      for (std::size_t gap : {0, 9}) {
        const BankPlan plan{.layout = layout, .entries = mixed_entries(), .reversed = reversed, .gap = gap};
        const Extraction run = extract(fixtures::build_bank(plan).bytes, layout);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.console.err_text, "");
        // The comparison covers the whole map, so an extra file fails it as much as a missing or
        // wrong one.
        EXPECT_EQ(run.files.files, expected_files(plan.entries));
        // Table order, whatever order the data lies in.
        EXPECT_EQ(run.files.created().front(), "BOOM.vag");
        EXPECT_EQ(run.files.created().back(), "HI.vag");
      }
    }
  }
}

TEST(ExtractBank, EmptyTablesAndEmptyDataAreNoFailure) {
  for (Layout layout : {Layout::InlineHeaders, Layout::HeaderTable}) {
    const Extraction none = extract(fixtures::build_bank({.layout = layout, .entries = {}}).bytes, layout);
    // A count of zero is a valid bank: success, and no file created.
    EXPECT_TRUE(none.result);
    EXPECT_TRUE(none.files.created().empty());

    const std::vector<Entry> empty = {{.name = "V", .formatCode = fixtures::kVag, .data = {}},
                                      {.name = "M", .formatCode = fixtures::kMp2, .data = {}}};
    const Extraction run = extract(fixtures::build_bank({.layout = layout, .entries = empty}).bytes, layout);
    EXPECT_TRUE(run.result);
    // A VAG entry without data still gets its 48-byte file header, while an MP2 entry gets no
    // header and ends up as an empty file.
    EXPECT_EQ(run.files.files.at("V.vag").size(), 48u);
    EXPECT_EQ(run.files.files.at("M.mp2"), Bytes{});
  }
}

TEST(ExtractBank, InlineDataFollowsTheFortyHeaderBytesWhateverHeaderSizeSays) {
  std::vector<Entry> entries = mixed_entries();
  // The field says 64 and 0 where the header really takes 40 bytes. Going by it, the data of entry
  // 1 would start 24 bytes too late and that of entry 3 at its own header.
  entries[1].headerSize = 64;
  entries[3].headerSize = 0;
  const Extraction run = extract(fixtures::build_bank({.entries = entries}).bytes, Layout::InlineHeaders);
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.files.files, expected_files(entries));
}

TEST(ExtractBank, SameBaseNameAndKindWritesOneFileLastEntryWins) {
  const std::vector<Entry> entries = {{.name = "A.1", .formatCode = fixtures::kVag, .data = counting(4, 1)},
                                      {.name = "A.2", .formatCode = fixtures::kVag, .data = counting(6, 2)},
                                      {.name = "A.3", .formatCode = fixtures::kMp2, .data = counting(8, 3)}};
  const Extraction run = extract(fixtures::build_bank({.entries = entries}).bytes, Layout::InlineHeaders);
  EXPECT_TRUE(run.result);
  // A.1 and A.2 both become A.vag, and the 6 bytes of the second one remain. A.3 has the same base
  // name but another kind, so it gets a file of its own.
  EXPECT_EQ(run.files.files, (std::map<std::string, Bytes>{{"A.vag", fixtures::expected_file(entries[1])},
                                                           {"A.mp2", fixtures::expected_file(entries[2])}}));
}

TEST(ExtractBank, UnknownFormatStopsTheBankAfterTheEarlierFiles) {
  for (Layout layout : {Layout::InlineHeaders, Layout::HeaderTable}) {
    std::vector<Entry> entries = mixed_entries();
    // Entry 3 is still good, yet it must not be written: extraction ends at the bad entry and
    // doesn't skip over it.
    entries[2].formatCode = 0x8011;
    const Extraction run = extract(fixtures::build_bank({.layout = layout, .entries = entries}).bytes, layout);
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.console.err_text,
              "\n\tUnknown sound format for entry SIXTEENCHARSNAME (field value: 0x8011)\n");
    EXPECT_EQ(run.files.files, expected_files({entries[0], entries[1]}));
  }
}

// A damaged bank: the good bank of mixed_entries() with one change. That bank
// is 395 bytes long in the inline layout: 4 + 4 * 4 offsets + 4 * 40 header
// bytes + 215 data bytes.
struct DamageCase {
  const char* what;
  Layout layout;
  // It gets the whole Bank, not just the bytes, because some cases need the offsets to find a
  // header, as in offsets[3] + 4 for the dataSize of entry 3.
  std::function<void(Bank&)> damage;
  // The complete error text, compared for equality, so a second message would fail the case.
  std::string message;
  std::size_t filesKept;  // entries written before the failure
};

// The offset of entry i lies at byte 4 + 4 * i, and messages count entries from 1, so a change at
// byte 8 is reported as entry 2. Offset 395 is the bank's length, and 395 - 39 leaves 39 of the 40
// header bytes. For 0xFFFFFFF0, adding 40 in 32 bits would wrap round to 24, which lies inside the
// bank, so the end has to be worked out in a wider type.
TEST(ExtractBank, DamagedBankEndsWithAMessageAndKeepsEarlierFilesOnly) {
  const DamageCase cases[] = {
      {"offset table cut short", Layout::InlineHeaders, [](Bank& b) { b.bytes.resize(4 + 4 * 3 + 2); },
       "\n\tCouldn't read 16 bytes for B_extracted/'s offsets array\n", 0},
      {"offset table cut short", Layout::HeaderTable, [](Bank& b) { b.bytes.resize(10); },
       "\n\tCouldn't read 16 bytes for B_extracted/'s offsets array\n", 0},
      {"header block cut short", Layout::HeaderTable, [](Bank& b) { b.bytes.resize(20 + 4 * 40 - 1); },
       "\n\tCouldn't read 160 bytes for B_extracted/'s subfiles headers' array\n", 0},
      {"header offset past the end", Layout::InlineHeaders,
       [](Bank& b) { set_u32(b.bytes, 8, 395); },
       "\n\tCouldn't read the 40-byte header at offset 395 (entry 2 of 4)\n", 1},
      {"header offset near 4 GiB", Layout::InlineHeaders, [](Bank& b) { set_u32(b.bytes, 12, 0xFFFFFFF0); },
       "\n\tCouldn't read the 40-byte header at offset 4294967280 (entry 3 of 4)\n", 2},
      {"header cut by the end of the bank", Layout::InlineHeaders,
       [](Bank& b) { set_u32(b.bytes, 16, 395 - 39); },
       "\n\tCouldn't read the 40-byte header at offset 356 (entry 4 of 4)\n", 3},
      {"data one byte longer than the bank", Layout::InlineHeaders,
       [](Bank& b) { set_u32(b.bytes, b.offsets[3] + 4, 34); },
       "\n\tCouldn't read 34 bytes for HI's sound data\n", 3},
      {"dataSize 0xFFFFFFFF", Layout::HeaderTable, [](Bank& b) { set_u32(b.bytes, 20 + 40 + 4, 0xFFFFFFFF); },
       "\n\tCouldn't read 4294967295 bytes for THEME's sound data\n", 1},
      {"data offset past the end", Layout::HeaderTable,
       [](Bank& b) { set_u32(b.bytes, 4, static_cast<std::uint32_t>(b.bytes.size() + 1)); },
       "\n\tCouldn't read 100 bytes for BOOM.VAG's sound data\n", 0},
      {"empty data at an offset past the end", Layout::HeaderTable,
       [](Bank& b) {
         // In the header table, entry 0's header starts at byte 20, after the count and four
         // offsets, and its dataSize is 4 bytes further on.
         set_u32(b.bytes, 20 + 4, 0);
         // One byte past the end is an error even when there is nothing to read, so the offset has
         // to be checked for empty data too.
         set_u32(b.bytes, 4, static_cast<std::uint32_t>(b.bytes.size() + 1));
       },
       "\n\tCouldn't read 0 bytes for BOOM.VAG's sound data\n", 0},
  };
  for (const DamageCase& c : cases) {
    const std::vector<Entry> entries = mixed_entries();
    // Each case builds its own bank, since the damage changes it in place.
    Bank bank = fixtures::build_bank({.layout = c.layout, .entries = entries});
    if (c.layout == Layout::InlineHeaders) {
      // The cases above have 395 written into their offsets and messages. If the fixture's size
      // changes, the test stops here with a plain reason.
      ASSERT_EQ(bank.bytes.size(), 395u);
    }
    c.damage(bank);

    const Extraction run = extract(bank.bytes, c.layout);
    EXPECT_FALSE(run.result) << c.what;
    EXPECT_EQ(run.console.err_text, c.message) << c.what;
    EXPECT_EQ(run.files.files, expected_files({entries.begin(), entries.begin() + c.filesKept})) << c.what;
  }
}

// Claims more bytes than it delivers, as a file that shrinks while it is read
// or a disk that fails would.
class ShortReadingSource final : public grim::ByteSource {
 public:
  ShortReadingSource(const Bytes& bytes, std::uint64_t deliverUpTo) : memory_(bytes), limit_(deliverUpTo) {}
  // The full size is reported on purpose: checks against the size pass, and the shortage shows
  // only in what a read returns.
  std::uint64_t size() const override { return memory_.size(); }
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> into) override {
    // The offset is noted before the limit is looked at, so a read that delivers nothing is on
    // record too.
    reads.push_back(offset);
    // Without this return, limit_ - offset would wrap round to a huge unsigned number and lift the
    // limit altogether.
    if (offset >= limit_) return 0;
    const std::uint64_t room = limit_ - offset;
    // With a limit of 10, a read of 16 bytes at offset 4 has room for 6 and delivers those 6.
    return memory_.read_at(offset, into.first(std::min<std::uint64_t>(into.size(), room)));
  }
  std::vector<std::uint64_t> reads;

 private:
  grim::MemorySource memory_;
  std::uint64_t limit_;
};

TEST(ExtractBank, ReadThatComesUpShortWritesNothingOfIt) {
  const std::vector<Entry> entries = mixed_entries();
  const Bank bank = fixtures::build_bank({.layout = Layout::HeaderTable, .entries = entries});
  // THEME is entry 1 and has 77 bytes, of which the source hands out 10. The expected files hold
  // no THEME.mp2, not even a partial one.
  ShortReadingSource source(bank.bytes, bank.offsets[1] + 10);  // THEME's data breaks off
  const Extraction run = extract_from(source, Layout::HeaderTable);
  EXPECT_FALSE(run.result);
  EXPECT_EQ(run.console.err_text, "\n\tCouldn't read 77 bytes for THEME's sound data\n");
  EXPECT_EQ(run.files.files, expected_files({entries[0]}));
}

TEST(ExtractBank, AReadErrorAddsTheSystemsText) {
  const std::vector<Entry> entries = mixed_entries();
  const Bank bank = fixtures::build_bank({.layout = Layout::HeaderTable, .entries = entries});
  // The text is copied into a string at once, because a later strerror call may overwrite the
  // buffer it returns.
  const std::string eio = std::strerror(EIO);
  struct Case {
    std::uint64_t cut_at;
    std::string message;
  };
  // Each cut falls into a different read: byte 2 into the count, 10 into the offsets (4 to 19), 30
  // into the header block (20 to 179), and the first case into THEME's data.
  const Case cases[] = {
      {bank.offsets[1] + 10, "\n\tCouldn't read 77 bytes for THEME's sound data: " + eio + "\n"},
      {2, "\n\tCouldn't read 4 bytes for B_extracted/'s entry count: " + eio + "\n"},
      {10, "\n\tCouldn't read 16 bytes for B_extracted/'s offsets array: " + eio + "\n"},
      {30, "\n\tCouldn't read 160 bytes for B_extracted/'s subfiles headers' array: " + eio + "\n"},
  };
  for (const auto& c : cases) {
    grim::test::CutSource source(bank.bytes, c.cut_at, EIO);
    const Extraction run = extract_from(source, Layout::HeaderTable);
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.console.err_text, c.message);
  }
  const Bank inline_bank = fixtures::build_bank({.layout = Layout::InlineHeaders, .entries = entries});
  // In the inline layout offsets[0] is the place of the first header, so the read breaks off after
  // 4 of its 40 bytes.
  grim::test::CutSource source(inline_bank.bytes, inline_bank.offsets[0] + 4, EIO);
  const Extraction run = extract_from(source, Layout::InlineHeaders);
  EXPECT_EQ(run.console.err_text, grim::format_text("\n\tCouldn't read the 40-byte header at offset %u (entry 1 of 4): %s\n",
                                                    inline_bank.offsets[0], eio.c_str()));
}

TEST(ExtractBank, BankWhoseFirstBytesAreGoneAtExtractionEndsWithAMessage) {
  const Bank bank = fixtures::build_bank({.entries = mixed_entries()});
  for (Layout layout : {Layout::InlineHeaders, Layout::HeaderTable}) {
    // Only half of the 4-byte count arrives. Extraction ends before the layouts differ, so one
    // bank serves for both.
    ShortReadingSource source(bank.bytes, 2);
    const Extraction run = extract_from(source, layout);
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.console.err_text, "\n\tCouldn't read 4 bytes for B_extracted/'s entry count\n");
    EXPECT_TRUE(run.files.created().empty());
  }
}

TEST(ExtractBank, OversizedDataIsRefusedBeforeItIsRead) {
  std::vector<Entry> entries = mixed_entries();
  // Only the size in the header is raised to 2147483647; the bank still holds the 100 bytes of the
  // entry.
  entries[0].dataSize = 0x7FFFFFFF;
  const Bank bank = fixtures::build_bank({.layout = Layout::HeaderTable, .entries = entries});
  // With the limit at the bank's full size, the source holds nothing back and serves here to
  // record the reads. A read of BOOM.VAG's data would add a fourth offset to the list.
  ShortReadingSource source(bank.bytes, bank.bytes.size());
  const Extraction run = extract_from(source, Layout::HeaderTable);
  EXPECT_FALSE(run.result);
  EXPECT_EQ(run.console.err_text, "\n\tCouldn't read 2147483647 bytes for BOOM.VAG's sound data\n");
  // Only the offset table and the header block were read; the data never was.
  EXPECT_EQ(source.reads, (std::vector<std::uint64_t>{0, 4, 20}));
}

}  // namespace
}  // namespace soundsift
