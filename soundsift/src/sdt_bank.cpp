/*
 * Decodes the little-endian fields of an SDT bank and tells which of two layouts it has. The probe
 * reads just the first u32, the place of the first header and that header's size field, so later
 * entries stay unchecked. Header parsing works on bytes already in memory and judges none of the
 * values.
 */
#include "soundsift/sdt_bank.h"

#include <algorithm>

namespace soundsift {

std::uint16_t read_u16_le(std::span<const std::uint8_t, 2> bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t read_u32_le(std::span<const std::uint8_t, 4> bytes) {
  // Each byte is widened before its shift, because a byte promoted to int and shifted by 24 could
  // reach the sign bit.
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

SdtEntryHeader parse_entry_header(std::span<const std::uint8_t, kEntryHeaderSize> bytes) {
  SdtEntryHeader header;
  header.headerSize = read_u32_le(bytes.subspan<0x00, 4>());
  header.dataSize = read_u32_le(bytes.subspan<0x04, 4>());
  const auto name = bytes.subspan<0x08, kNameSize>();
  std::transform(name.begin(), name.end(), header.name.begin(),
                 [](std::uint8_t byte) { return static_cast<char>(byte); });
  header.sampleRate = read_u16_le(bytes.subspan<0x18, 2>());
  header.formatCode = read_u16_le(bytes.subspan<0x1A, 2>());
  const auto tail = bytes.subspan<0x1C, 12>();
  std::copy(tail.begin(), tail.end(), header.tail.begin());
  return header;
}

namespace {

bool read_u32_at(ByteSource& bank, std::uint64_t offset, std::uint32_t& value) {
  std::array<std::uint8_t, 4> bytes{};
  if (!bank.read_exact(offset, bytes)) return false;
  value = read_u32_le(bytes);
  return true;
}

}  // namespace

bool probe_sdt_bank(ByteSource& bank, BankLayout& layout) {
  std::uint32_t first = 0;
  if (!read_u32_at(bank, 0, first)) return false;
  const std::uint16_t entryCount = static_cast<std::uint16_t>(first & 0xFFFF);
  const std::uint16_t layoutMarker = static_cast<std::uint16_t>(first >> 16);

  std::uint64_t firstHeaderAt = 0;
  if (layoutMarker == static_cast<std::uint16_t>(BankLayout::InlineHeaders)) {
    std::uint32_t firstOffset = 0;
    if (!read_u32_at(bank, 4, firstOffset)) return false;
    firstHeaderAt = firstOffset;
  } else if (layoutMarker == static_cast<std::uint16_t>(BankLayout::HeaderTable)) {
    // The first header follows the count word and the offset table: with three entries it lies at
    // 4 + 12 = 16.
    firstHeaderAt = 4 + 4 * static_cast<std::uint64_t>(entryCount);
  } else {
    return false;
  }

  std::uint32_t headerSize = 0;
  // The size field comes first in a header, so this one u32 serves as the signature; a bank too
  // short to hold it is refused too.
  if (!read_u32_at(bank, firstHeaderAt, headerSize) || headerSize != kEntryHeaderSize) return false;
  // Set only on success, so a refused bank leaves the caller's value as it was.
  layout = static_cast<BankLayout>(layoutMarker);
  return true;
}

}  // namespace soundsift
