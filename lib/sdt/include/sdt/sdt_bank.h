#pragma once

// The SDT sound bank format. All numbers in a bank are little-endian and all
// offsets are absolute positions in the bank file.
//
//   0x00  u16  entryCount     number of entries (0 to 65535)
//   0x02  u16  layoutMarker   0: InlineHeaders, 12345 (bytes 39 30): HeaderTable
//   0x04  u32 × entryCount    entryOffsets
//
// InlineHeaders: each offset points at the entry's 40-byte header; its sound
// data follows the header directly.
// HeaderTable: the 40-byte headers of all entries follow the offset table, in
// the same order; each offset points at the entry's sound data.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "bytes/byte_source.h"

namespace sdt {

enum class BankLayout : std::uint16_t {
  InlineHeaders = 0,
  HeaderTable = 12345,
};

inline constexpr std::size_t kEntryHeaderSize = 40;
inline constexpr std::size_t kNameSize = 16;

// The 40-byte description of one sound.
struct SdtEntryHeader {
  std::uint32_t headerSize = 0;  // 40; checked in the first entry only
  std::uint32_t dataSize = 0;    // bytes of sound data
  std::array<std::uint8_t, kNameSize> name{};  // zero-padded, no terminator when full
  std::uint16_t sampleRate = 0;  // Hz, used in VAG headers
  std::uint16_t formatCode = 0;  // 0x8010 VAG, 0x2410 and 0x2510 MP2
  std::array<std::uint8_t, 12> tail{};  // not interpreted
};

// Decodes one header from its 40 stored bytes:
//   0x00 headerSize u32  0x04 dataSize u32  0x08 name 16 bytes
//   0x18 sampleRate u16  0x1A formatCode u16  0x1C tail 12 bytes
SdtEntryHeader parse_entry_header(std::span<const std::uint8_t, kEntryHeaderSize> bytes);

// The name's bytes up to its first zero byte, at most all 16.
std::string_view name_text(const SdtEntryHeader& header);

// The bank check: true when `bank` starts like an SDT bank of a known layout
// whose first entry header holds a headerSize of 40; the layout goes to
// `layout`. Every value of the check must be there in full.
bool probe_sdt_bank(grim::ByteSource& bank, BankLayout& layout);

}  // namespace sdt
