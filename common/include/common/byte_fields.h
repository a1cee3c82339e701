#pragma once

// Fixed-width integer fields in byte blocks, little- or big-endian, 8 to 32
// bits: the one codec of every file format here. Readers and writers walk a
// block field by field, so a header reads like its table:
//   FieldWriter(block).u8(0).u8(1).u8(type).le16(0).le16(count).u8(24);
// Reading or writing past the block is a programming error and aborts: the
// callers check what a file declares before they read it.

#include <cstddef>
#include <cstdint>
#include <span>

namespace grim {

// Single fields at `offset`; the bytes must lie inside `bytes` (else abort).
std::uint16_t load_le16(std::span<const std::uint8_t> bytes, std::size_t offset = 0);
std::uint32_t load_le24(std::span<const std::uint8_t> bytes, std::size_t offset = 0);
std::uint32_t load_le32(std::span<const std::uint8_t> bytes, std::size_t offset = 0);
std::uint16_t load_be16(std::span<const std::uint8_t> bytes, std::size_t offset = 0);
std::uint32_t load_be24(std::span<const std::uint8_t> bytes, std::size_t offset = 0);
std::uint32_t load_be32(std::span<const std::uint8_t> bytes, std::size_t offset = 0);
void store_le16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);
void store_le24(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);
void store_le32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);
void store_be16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);
void store_be24(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);
void store_be32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);

// Reads fields one after the other from `block`, starting at `at`.
class FieldReader {
 public:
  explicit FieldReader(std::span<const std::uint8_t> block, std::size_t at = 0) : block_(block), at_(at) {}
  std::uint8_t u8();
  std::uint16_t le16();
  std::uint32_t le24();
  std::uint32_t le32();
  std::uint16_t be16();
  std::uint32_t be24();
  std::uint32_t be32();
  // Copies the next out.size() bytes.
  FieldReader& bytes(std::span<std::uint8_t> out);
  FieldReader& skip(std::size_t count);
  std::size_t position() const { return at_; }

 private:
  std::span<const std::uint8_t> take(std::size_t count);
  std::span<const std::uint8_t> block_;
  std::size_t at_;
};

// Writes fields one after the other into `block`, starting at `at`; values
// are cut to the field's width.
class FieldWriter {
 public:
  explicit FieldWriter(std::span<std::uint8_t> block, std::size_t at = 0) : block_(block), at_(at) {}
  FieldWriter& u8(std::uint32_t value);
  FieldWriter& le16(std::uint32_t value);
  FieldWriter& le24(std::uint32_t value);
  FieldWriter& le32(std::uint32_t value);
  FieldWriter& be16(std::uint32_t value);
  FieldWriter& be24(std::uint32_t value);
  FieldWriter& be32(std::uint32_t value);
  FieldWriter& bytes(std::span<const std::uint8_t> raw);
  FieldWriter& zeros(std::size_t count);
  std::size_t written() const { return at_; }

 private:
  std::span<std::uint8_t> take(std::size_t count);
  std::span<std::uint8_t> block_;
  std::size_t at_;
};

}  // namespace grim
