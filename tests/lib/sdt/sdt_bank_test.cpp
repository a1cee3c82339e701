// The bank check and the entry header record, on hand-written bytes.
#include <gtest/gtest.h>

#include "sdt_fixtures.h"
#include "sdt/sdt_bank.h"

namespace sdt {
namespace {

using soundsift::fixtures::Bytes;

// `size` bytes of filler with a little-endian u32 put at each given position.
Bytes bytes_with(std::size_t size, std::initializer_list<std::pair<std::size_t, std::uint32_t>> words,
                 Bytes start = {}) {
  // Only bytes past the end of start become filler, so a row's marker bytes survive the resize; a
  // start longer than size would be cut.
  Bytes out = start;
  out.resize(size, 0x55);
  // Words go in last and overwrite both start and filler, low byte first: 0x12340002 at 0 gives 02
  // 00 34 12. A word that runs past size makes at() throw.
  for (const auto& [at, value] : words)
    for (int i = 0; i < 4; ++i) out.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
  return out;
}

struct ProbeCase {
  const char* what;
  Bytes bank;
  bool accepted;
  // Compared only for accepted rows; in rejected ones it merely picks the value the probe starts
  // from.
  BankLayout layout;
};

TEST(ProbeSdtBank, AcceptsOnlyKnownMarkersWithHeaderSize40WhereTheLayoutPutsIt) {
  // The u32 at 4 is 16, the position where these rows put or omit the header size.
  const Bytes inlineStart = {0x02, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00};
  // The low u16 is the entry count, 3. The accepted table rows have their 40 at 4 + 4 * count: 16
  // for three entries, 4 for none.
  const Bytes tableStart = {0x03, 0x00, 0x39, 0x30};
  // Count 0xFFFF gives 4 + 4 * 65535 = 262144, so 262148 bytes just hold the u32 there and 262146
  // end halfway through it.
  const Bytes bigTable = {0xFF, 0xFF, 0x39, 0x30};
  const ProbeCase cases[] = {
      {"empty file", {}, false, {}},
      {"three bytes", {0x00, 0x00, 0x00}, false, {}},
      {"unknown marker", bytes_with(64, {{0, 0x12340002}, {4, 16}, {16, 40}}), false, {}},
      {"marker bytes swapped", bytes_with(64, {{16, 40}}, {0x03, 0x00, 0x30, 0x39}), false, {}},
      {"inline: header at position 16", bytes_with(64, {{16, 40}}, inlineStart), true, BankLayout::InlineHeaders},
      {"inline: headerSize 41", bytes_with(64, {{16, 41}}, inlineStart), false, {}},
      {"inline: no first offset", {0x02, 0x00, 0x00, 0x00, 0x10, 0x00}, false, {}},
      {"inline: first offset past the end", bytes_with(64, {{4, 64}}, inlineStart), false, {}},
      {"inline: headerSize cut off by the end", bytes_with(19, {{4, 16}}, {0x28, 0x00, 0x00, 0x00}), false, {}},
      {"inline: no entries, offset 8", bytes_with(12, {{0, 0}, {4, 8}, {8, 40}}), true, BankLayout::InlineHeaders},
      {"table: u32 at 16 is 40", bytes_with(136, {{16, 40}}, tableStart), true, BankLayout::HeaderTable},
      {"table: u32 at 16 is 0x29", bytes_with(136, {{16, 0x29}}, tableStart), false, {}},
      {"table: 40 at position 4 does not count", bytes_with(136, {{4, 40}, {16, 0}}, tableStart), false, {}},
      {"table: too short for the u32 at 16", bytes_with(19, {}, tableStart), false, {}},
      {"table: no entries, 40 at position 4", bytes_with(8, {{0, 0x30390000}, {4, 40}}), true, BankLayout::HeaderTable},
      {"table: 65535 entries, header block at 262144", bytes_with(262148, {{262144, 40}}, bigTable), true,
       BankLayout::HeaderTable},
      {"table: 65535 entries, file ends inside the headerSize", bytes_with(262146, {}, bigTable), false, {}},
  };
  for (const ProbeCase& c : cases) {
    grim::MemorySource source(c.bank);
    // Start from the other layout, so that an accepted probe must set it.
    BankLayout layout =
        c.layout == BankLayout::InlineHeaders ? BankLayout::HeaderTable : BankLayout::InlineHeaders;
    EXPECT_EQ(probe_sdt_bank(source, layout), c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_EQ(layout, c.layout) << c.what;
    }
  }
}

TEST(ParseEntryHeader, ReadsLittleEndianFieldsAtTheirOffsets) {
  Bytes stored = bytes_with(40, {{0x00, 40}, {0x04, 0x01020304}});
  const std::string name = "ABCDEFGHIJKLMNOP";  // all 16 bytes, no terminator
  // Sixteen bytes from 0x08 end at 0x17, right before the sample rate, so a name read one byte too
  // long would pick up 0x44.
  std::copy(name.begin(), name.end(), stored.begin() + 0x08);
  // Both this value and the format code exceed 32767, so reading either as a signed 16-bit number
  // would fail the checks below.
  stored[0x18] = 0x44;  // 44100 = 0xAC44
  stored[0x19] = 0xAC;
  stored[0x1A] = 0x10;  // 0x8010
  stored[0x1B] = 0x80;
  // A span of fixed extent requires the count passed to equal 40, which is the size stored was
  // built with.
  const SdtEntryHeader header = parse_entry_header(std::span<const std::uint8_t, 40>(stored.data(), 40));
  EXPECT_EQ(header.headerSize, 40u);
  EXPECT_EQ(header.dataSize, 0x01020304u);
  EXPECT_EQ(std::string(header.name.begin(), header.name.end()), name);
  EXPECT_EQ(header.sampleRate, 44100);
  EXPECT_EQ(header.formatCode, 0x8010);
  // Bytes from 0x1C on are still filler; a tail that began one byte early would show 0x80.
  EXPECT_EQ(header.tail[0], 0x55);
}

}  // namespace
}  // namespace sdt
