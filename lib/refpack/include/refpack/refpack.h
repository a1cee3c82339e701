#pragma once

// RefPack: the back-reference compression of the archive's compressed entries.
//
// A stream is a 5- or 8-byte header (flag byte, one more byte, three skipped
// bytes when bit 0 of the flag byte is set, then the uncompressed size as a
// 24-bit big-endian number) followed by commands. Each command copies up to
// three (or a run of 4 to 112) literal bytes from the stream and then, in the
// three copying forms, repeats earlier output; a stop command ends the stream.

#include <cstddef>
#include <cstdint>
#include <span>

namespace refpack {

// The largest size that a stream header can announce (24 bits).
inline constexpr std::uint32_t kRefpackMaxSize = 0xFFFFFF;

enum class RefpackStatus {
  Complete,          // the stop command was reached
  SourceTruncated,   // the header or a command runs past the stored bytes
  OutputOverflow,    // a command would write past the destination
  DistanceTooFar,    // a copy would start before the first output byte
};

// What one decoding found and did.
struct RefpackResult {
  // The uncompressed size from the stream header (0 for a null source or a
  // header cut short), whatever the commands actually produced.
  std::uint32_t header_size = 0;
  // Stream bytes read: header, commands, their literals, the stop command and
  // its literals. When decoding stops at a fault, the offset of the command
  // that could not be carried out (0 when the header itself is cut short).
  std::uint32_t consumed = 0;
  // Output bytes written by the commands that were carried out.
  std::size_t produced = 0;
  RefpackStatus status = RefpackStatus::Complete;
};

// Decodes the stream held by `source` into `destination`, never reading
// outside the one or writing outside the other. A null source (no bytes at
// all, not even an address) gives the empty result with status Complete;
// stored bytes that are merely empty are a truncated stream.
//
// Commands are carried out in fixed-size blocks while they leave room for
// them, so up to 32 bytes behind the produced output (but always inside the
// destination) may be overwritten with scratch; the destination needs no
// extra room for that. The produced bytes are always exactly those of a
// byte-by-byte decoding.
RefpackResult refpack_decode(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);

// Reads only the stream header. False when the stored bytes are too short for it.
bool refpack_header_size(std::span<const std::uint8_t> source, std::uint32_t& size);

}  // namespace refpack
