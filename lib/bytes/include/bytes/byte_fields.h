#pragma once

// Fixed-width integer fields in byte blocks, little- or big-endian, 8 to 32
// bits: the one codec of every file format here. Readers and writers walk a
// block field by field, so a header reads like its table:
//   FieldWriter(block).u8(0).u8(1).u8(type).le16(0).le16(count).u8(24);
// Reading or writing past the block is a programming error and aborts: the
// callers check what a file declares before they read it.
//
// Everything is inline: the format readers call these per entry and per
// stream header, and the checks fold away where the sizes are known.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

namespace grim {

// The one range check: true when `length` bytes from `offset` on lie inside
// something `size` bytes long. Written so that no sum can wrap.
constexpr bool range_fits(std::uint64_t size, std::uint64_t offset, std::uint64_t length) {
  return offset <= size && length <= size - offset;
}

namespace detail {

// Aborts unless `width` bytes at `offset` lie inside a block of `size` bytes
// (written so that the check itself cannot overflow).
inline void check_field(std::size_t size, std::size_t offset, std::size_t width) {
  if (!range_fits(size, offset, width)) std::abort();
}

template <std::size_t Width>
inline std::uint32_t load_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
  check_field(bytes.size(), offset, Width);
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < Width; ++k) value |= std::uint32_t{bytes[offset + k]} << (8 * k);
  return value;
}

template <std::size_t Width>
inline std::uint32_t load_be(std::span<const std::uint8_t> bytes, std::size_t offset) {
  check_field(bytes.size(), offset, Width);
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < Width; ++k) value = (value << 8) | bytes[offset + k];
  return value;
}

template <std::size_t Width>
inline void store_le(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  check_field(bytes.size(), offset, Width);
  for (std::size_t k = 0; k < Width; ++k) bytes[offset + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

template <std::size_t Width>
inline void store_be(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  check_field(bytes.size(), offset, Width);
  for (std::size_t k = 0; k < Width; ++k)
    bytes[offset + k] = static_cast<std::uint8_t>(value >> (8 * (Width - 1 - k)));
}

}  // namespace detail

// Single fields at `offset`; the bytes must lie inside `bytes` (else abort).
inline std::uint16_t load_le16(std::span<const std::uint8_t> bytes, std::size_t offset = 0) {
  return static_cast<std::uint16_t>(detail::load_le<2>(bytes, offset));
}
inline std::uint32_t load_le24(std::span<const std::uint8_t> bytes, std::size_t offset = 0) {
  return detail::load_le<3>(bytes, offset);
}
inline std::uint32_t load_le32(std::span<const std::uint8_t> bytes, std::size_t offset = 0) {
  return detail::load_le<4>(bytes, offset);
}
inline std::uint16_t load_be16(std::span<const std::uint8_t> bytes, std::size_t offset = 0) {
  return static_cast<std::uint16_t>(detail::load_be<2>(bytes, offset));
}
inline std::uint32_t load_be24(std::span<const std::uint8_t> bytes, std::size_t offset = 0) {
  return detail::load_be<3>(bytes, offset);
}
inline std::uint32_t load_be32(std::span<const std::uint8_t> bytes, std::size_t offset = 0) {
  return detail::load_be<4>(bytes, offset);
}
// Values are cut to the field's width.
inline void store_le16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  detail::store_le<2>(bytes, offset, value);
}
inline void store_le24(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  detail::store_le<3>(bytes, offset, value);
}
inline void store_le32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  detail::store_le<4>(bytes, offset, value);
}
inline void store_be16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  detail::store_be<2>(bytes, offset, value);
}
inline void store_be24(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  detail::store_be<3>(bytes, offset, value);
}
inline void store_be32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  detail::store_be<4>(bytes, offset, value);
}

// Reads fields one after the other from `block`, starting at `at`.
class FieldReader {
 public:
  explicit FieldReader(std::span<const std::uint8_t> block, std::size_t at = 0) : block_(block), at_(at) {}
  std::uint8_t u8() { return take(1)[0]; }
  std::uint16_t le16() { return static_cast<std::uint16_t>(detail::load_le<2>(take(2), 0)); }
  std::uint32_t le24() { return detail::load_le<3>(take(3), 0); }
  std::uint32_t le32() { return detail::load_le<4>(take(4), 0); }
  std::uint16_t be16() { return static_cast<std::uint16_t>(detail::load_be<2>(take(2), 0)); }
  std::uint32_t be24() { return detail::load_be<3>(take(3), 0); }
  std::uint32_t be32() { return detail::load_be<4>(take(4), 0); }
  // Copies the next out.size() bytes.
  FieldReader& bytes(std::span<std::uint8_t> out) {
    const auto from = take(out.size());
    if (!out.empty()) std::memcpy(out.data(), from.data(), out.size());
    return *this;
  }
  FieldReader& skip(std::size_t count) {
    take(count);
    return *this;
  }
  std::size_t position() const { return at_; }

 private:
  std::span<const std::uint8_t> take(std::size_t count) {
    detail::check_field(block_.size(), at_, count);
    const auto taken = block_.subspan(at_, count);
    at_ += count;
    return taken;
  }
  std::span<const std::uint8_t> block_;
  std::size_t at_;
};

// Writes fields one after the other into `block`, starting at `at`; values
// are cut to the field's width.
class FieldWriter {
 public:
  explicit FieldWriter(std::span<std::uint8_t> block, std::size_t at = 0) : block_(block), at_(at) {}
  FieldWriter& u8(std::uint32_t value) { return put_le<1>(value); }
  FieldWriter& le16(std::uint32_t value) { return put_le<2>(value); }
  FieldWriter& le24(std::uint32_t value) { return put_le<3>(value); }
  FieldWriter& le32(std::uint32_t value) { return put_le<4>(value); }
  FieldWriter& be16(std::uint32_t value) { return put_be<2>(value); }
  FieldWriter& be24(std::uint32_t value) { return put_be<3>(value); }
  FieldWriter& be32(std::uint32_t value) { return put_be<4>(value); }
  FieldWriter& bytes(std::span<const std::uint8_t> raw) {
    const auto into = take(raw.size());
    if (!raw.empty()) std::memcpy(into.data(), raw.data(), raw.size());
    return *this;
  }
  FieldWriter& zeros(std::size_t count) {
    const auto into = take(count);
    if (count != 0) std::memset(into.data(), 0, count);
    return *this;
  }
  std::size_t written() const { return at_; }

 private:
  template <std::size_t Width>
  FieldWriter& put_le(std::uint32_t value) {
    detail::store_le<Width>(take(Width), 0, value);
    return *this;
  }
  template <std::size_t Width>
  FieldWriter& put_be(std::uint32_t value) {
    detail::store_be<Width>(take(Width), 0, value);
    return *this;
  }
  std::span<std::uint8_t> take(std::size_t count) {
    detail::check_field(block_.size(), at_, count);
    const auto taken = block_.subspan(at_, count);
    at_ += count;
    return taken;
  }
  std::span<std::uint8_t> block_;
  std::size_t at_;
};

}  // namespace grim
