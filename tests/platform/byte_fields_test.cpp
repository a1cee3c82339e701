/*
 * Checks the byte field functions against one table of widths, orders and values, in two forms:
 * load and store calls at a given offset, and the reader and writer that advance through a block.
 * Four helpers pick the call that fits a table row, so the tests can loop over the table. Further
 * tests cover cutting of wide values, a mixed header and the abort at the block's end.
 */
#include "bytes/byte_fields.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Order { little, big };

// One field: its width, byte order, value and the bytes that hold it.
struct FieldCase {
  int width;
  Order order;
  std::uint32_t value;
  Bytes bytes;
};

// Values with differing bytes expose a wrong order, and those with the top bit set expose trouble
// with signs.
const FieldCase kFields[] = {
    {16, Order::little, 0x1234, {0x34, 0x12}},
    {16, Order::big, 0x1234, {0x12, 0x34}},
    {16, Order::little, 0xFFFF, {0xFF, 0xFF}},
    {24, Order::little, 0x123456, {0x56, 0x34, 0x12}},
    {24, Order::big, 0x123456, {0x12, 0x34, 0x56}},
    {24, Order::big, 0xFFFFFF, {0xFF, 0xFF, 0xFF}},
    {32, Order::little, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
    {32, Order::big, 0x12345678, {0x12, 0x34, 0x56, 0x78}},
    {32, Order::little, 0x80000001, {0x01, 0x00, 0x00, 0x80}},
    {32, Order::big, 0x80000001, {0x80, 0x00, 0x00, 0x01}},
};

std::uint32_t load(const FieldCase& c, std::span<const std::uint8_t> block, std::size_t at) {
  const bool le = c.order == Order::little;
  switch (c.width) {
    case 16: return le ? grim::load_le16(block, at) : grim::load_be16(block, at);
    case 24: return le ? grim::load_le24(block, at) : grim::load_be24(block, at);
    default: return le ? grim::load_le32(block, at) : grim::load_be32(block, at);
  }
}

void store(const FieldCase& c, std::span<std::uint8_t> block, std::size_t at, std::uint32_t value) {
  const bool le = c.order == Order::little;
  switch (c.width) {
    case 16: return le ? grim::store_le16(block, at, value) : grim::store_be16(block, at, value);
    case 24: return le ? grim::store_le24(block, at, value) : grim::store_be24(block, at, value);
    default: return le ? grim::store_le32(block, at, value) : grim::store_be32(block, at, value);
  }
}

// Reads at the reader's own position and moves it on by the field's width, unlike load, which is
// told the offset.
std::uint32_t read_next(const FieldCase& c, grim::FieldReader& reader) {
  const bool le = c.order == Order::little;
  switch (c.width) {
    case 16: return le ? reader.le16() : reader.be16();
    case 24: return le ? reader.le24() : reader.be24();
    default: return le ? reader.le32() : reader.be32();
  }
}

void write_next(const FieldCase& c, grim::FieldWriter& writer, std::uint32_t value) {
  const bool le = c.order == Order::little;
  switch (c.width) {
    case 16: le ? writer.le16(value) : writer.be16(value); return;
    case 24: le ? writer.le24(value) : writer.be24(value); return;
    default: le ? writer.le32(value) : writer.be32(value); return;
  }
}

TEST(ByteFields, EachWidthAndOrderReadsAndWritesItsTableBytes) {
  for (const auto& c : kFields) {
    SCOPED_TRACE(testing::Message() << c.width << (c.order == Order::little ? " le " : " be ") << std::hex << c.value);
    // At an odd offset inside a larger block: the neighbours stay untouched.
    Bytes block(c.bytes.size() + 3, 0xAA);
    // The field starts at 1 in a block three bytes longer than itself, leaving one guard byte
    // before it and two after it.
    store(c, block, 1, c.value);
    Bytes expected(block.size(), 0xAA);
    std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + 1);
    EXPECT_EQ(block, expected);
    EXPECT_EQ(load(c, block, 1), c.value);

    Bytes written(c.bytes.size() + 1, 0xAA);
    grim::FieldWriter writer(written, 1);
    write_next(c, writer, c.value);
    // The count includes the starting offset: a 16-bit field written from 1 gives 3, the size of
    // the block.
    EXPECT_EQ(writer.written(), written.size());
    EXPECT_EQ(Bytes(written.begin() + 1, written.end()), c.bytes);
    grim::FieldReader reader(written, 1);
    EXPECT_EQ(read_next(c, reader), c.value);
    EXPECT_EQ(reader.position(), written.size());
  }
}

TEST(ByteFields, WritersCutValuesToTheFieldWidth) {
  for (const auto& c : kFields) {
    // A 32-bit field has no higher bits to cut, and shifting a 32-bit value by 32 is undefined.
    if (c.width == 32) continue;
    // Puts extra bits just above the field: 0x1234 becomes 0xA51234, and a 16-bit store must still
    // write the bytes of 0x1234.
    const std::uint32_t wide = c.value | (0xA5u << c.width);
    Bytes block(c.bytes.size());
    store(c, block, 0, wide);
    EXPECT_EQ(block, c.bytes) << c.width;
  }
  Bytes one(1);
  grim::FieldWriter(one).u8(0x1FF);
  EXPECT_EQ(one, Bytes{0xFF});
}

TEST(ByteFields, AHeaderRoundTripsThroughWriterAndReader) {
  std::array<std::uint8_t, 24> block;
  // The filler is not zero, so the last two bytes can be zero below just because zeros(2) wrote
  // them.
  block.fill(0xAA);
  const std::array<std::uint8_t, 3> tag = {'S', 'D', 'T'};
  // The numbers take 1 + 2 + 3 + 4 + 2 + 3 + 4 = 19 bytes, the tag 3 and the zeros 2, which fills
  // the 24 exactly. The reads below must follow the same order, as each starts where the previous
  // one ended.
  grim::FieldWriter(block)
      .u8(7).le16(0xBEEF).le24(0xC0FFEE).le32(0xDEADBEEF).be16(0x0102).be24(0x030405).be32(0x06070809)
      .bytes(tag).zeros(2);
  EXPECT_EQ(block[22], 0);
  EXPECT_EQ(block[23], 0);
  grim::FieldReader reader(block);
  EXPECT_EQ(reader.u8(), 7);
  EXPECT_EQ(reader.le16(), 0xBEEF);
  EXPECT_EQ(reader.le24(), 0xC0FFEEu);
  EXPECT_EQ(reader.le32(), 0xDEADBEEFu);
  EXPECT_EQ(reader.be16(), 0x0102);
  EXPECT_EQ(reader.be24(), 0x030405u);
  EXPECT_EQ(reader.be32(), 0x06070809u);
  std::array<std::uint8_t, 3> read_tag{};
  reader.bytes(read_tag);
  EXPECT_EQ(read_tag, tag);
  reader.skip(2);
  EXPECT_EQ(reader.position(), block.size());
}

TEST(ByteFieldsDeathTest, ReadingOrWritingPastTheBlockAborts) {
  // In this style the child process runs the test binary anew instead of continuing from a bare
  // fork, which matters if other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::array<std::uint8_t, 4> block{};
  const std::span<std::uint8_t> all(block);
  // Four bytes from offset 1 would end at 5, one past the block.
  EXPECT_DEATH(grim::load_le32(all, 1), "");
  EXPECT_DEATH(grim::load_be24(all.first(2)), "");
  EXPECT_DEATH(grim::store_be16(all, 3, 0), "");
  // Adding 2 to the largest offset wraps round to 1, so a check of the sum alone would let this
  // through.
  EXPECT_DEATH(grim::load_le16(all, static_cast<std::size_t>(-1)), "");  // no wrap-around
  EXPECT_DEATH(grim::FieldReader(all, 2).le32(), "");
  EXPECT_DEATH(grim::FieldReader(all).skip(5), "");
  EXPECT_DEATH(grim::FieldWriter(all, 4).u8(0), "");
  EXPECT_DEATH(grim::FieldWriter(all).zeros(5), "");
  // Exactly to the end is fine.
  EXPECT_EQ(grim::load_le32(all, 0), 0u);
  // Two bytes from offset 2 end at 4, the block's size, so the limit itself is allowed.
  EXPECT_EQ(grim::FieldWriter(all, 2).le16(1).written(), 4u);
}

}  // namespace
