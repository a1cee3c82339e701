/*
 * Decodes a bank's entry headers and decides whether a byte source looks like a bank at all.
 * probe_sdt_bank() reads just the first four bytes, the first offset in the inline layout and one
 * headerSize, so passing it says nothing about the other entries.
 */
#include "sdt/sdt_bank.h"

#include <algorithm>

#include "bytes/byte_fields.h"

namespace sdt {

SdtEntryHeader parse_entry_header(std::span<const std::uint8_t, kEntryHeaderSize> bytes) {
  SdtEntryHeader header;
  grim::FieldReader fields(bytes);
  // The reader moves on with each call, so these calls must keep the order of the stored fields.
  header.headerSize = fields.le32();
  header.dataSize = fields.le32();
  fields.bytes(header.name);
  header.sampleRate = fields.le16();
  header.formatCode = fields.le16();
  fields.bytes(header.tail);
  return header;
}

// The view points into `header` and is valid only while that lives.
std::string_view name_text(const SdtEntryHeader& header) {
  const auto end = std::find(header.name.begin(), header.name.end(), std::uint8_t{0});
  return {reinterpret_cast<const char*>(header.name.data()),
          static_cast<std::size_t>(end - header.name.begin())};
}

namespace {

bool read_u32_at(grim::ByteSource& bank, std::uint64_t offset, std::uint32_t& value) {
  std::array<std::uint8_t, 4> bytes{};
  if (!bank.read_exact(offset, bytes)) return false;
  value = grim::load_le32(bytes);
  return true;
}

}  // namespace

bool probe_sdt_bank(grim::ByteSource& bank, BankLayout& layout) {
  std::uint32_t first = 0;
  if (!read_u32_at(bank, 0, first)) return false;
  // Bytes 03 00 39 30 load as 0x30390003: count 3 in the low half, marker 0x3039 = 12345 in the
  // high half.
  const std::uint16_t entryCount = static_cast<std::uint16_t>(first & 0xFFFF);
  const std::uint16_t layoutMarker = static_cast<std::uint16_t>(first >> 16);

  std::uint64_t firstHeaderAt = 0;
  if (layoutMarker == static_cast<std::uint16_t>(BankLayout::InlineHeaders)) {
    std::uint32_t firstOffset = 0;
    if (!read_u32_at(bank, 4, firstOffset)) return false;
    firstHeaderAt = firstOffset;
  } else if (layoutMarker == static_cast<std::uint16_t>(BankLayout::HeaderTable)) {
    firstHeaderAt = 4 + 4 * static_cast<std::uint64_t>(entryCount);
  } else {
    return false;
  }

  std::uint32_t headerSize = 0;
  if (!read_u32_at(bank, firstHeaderAt, headerSize) || headerSize != kEntryHeaderSize) return false;
  // Set only once the checks have passed; a failed probe leaves `layout` untouched.
  layout = static_cast<BankLayout>(layoutMarker);
  return true;
}

}  // namespace sdt
