#pragma once

// The pieces of the WAV layout that writing and reading share.

#include <cstdint>
#include <span>

namespace vag::wav {

inline constexpr std::uint64_t kChunkHeaderBytes = 8;  // four-letter tag, 32-bit size
inline constexpr std::uint32_t kFmtChunkBytes = 16;    // PCM "fmt " body
inline constexpr std::uint32_t kSmplHeaderBytes = 36;  // "smpl" body before its loops
inline constexpr std::uint32_t kSmplLoopBytes = 24;
inline constexpr std::uint32_t kSmplChunkBytes = kSmplHeaderBytes + kSmplLoopBytes;  // with one loop
inline constexpr std::uint16_t kFormatPcm = 1;

// The four bytes of a chunk tag such as "fmt ".
inline std::span<const std::uint8_t, 4> tag(const char (&letters)[5]) {
  return std::span<const std::uint8_t, 4>(reinterpret_cast<const std::uint8_t*>(letters), 4);
}

}  // namespace vag::wav
