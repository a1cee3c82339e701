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

namespace unbaler {

// The largest size that a stream header can announce (24 bits).
inline constexpr std::uint32_t kRefpackMaxSize = 0xFFFFFF;

enum class RefpackStatus {
  Complete,          // the stop command was reached
  SourceTruncated,   // the header or a command runs past the stored bytes
  OutputOverflow,    // a command would write past the destination
  DistanceTooFar,    // a copy would start before the first output byte
};

// What refpack_decode reports besides its result and consumed count.
struct RefpackReport {
  RefpackStatus status = RefpackStatus::Complete;
  std::size_t produced = 0;  // output bytes written by the commands that were carried out
};

// Decodes the stream of `source_length` bytes at `source` into `destination`,
// which holds `destination_capacity` bytes, and returns the uncompressed size
// from the stream header (0 for a null source or a header cut short).
//
// `consumed`, when not null, receives the number of stream bytes read: header,
// commands, their literals, the stop command and its literals. When decoding
// stops at a fault it receives the offset of the command that could not be
// carried out (0 when the header itself is cut short).
//
// `report`, when not null, receives the status and the number of bytes
// produced. A stream is never followed outside its stored bytes or the
// destination. Copies whose source does not overlap their target may move
// wide blocks, so up to 16 bytes behind the produced output (but inside the
// destination) may be overwritten with scratch; the produced bytes are always
// exactly those of a byte-by-byte decoding.
std::uint32_t refpack_decode(const std::uint8_t* source, std::size_t source_length,
                             std::uint32_t* consumed, std::uint8_t* destination,
                             std::size_t destination_capacity, RefpackReport* report);

// Reads only the stream header. False when the stored bytes are too short for it.
bool refpack_header_size(const std::uint8_t* source, std::size_t source_length,
                         std::uint32_t& size);

// Words a fault status for a message ("" for Complete).
const char* refpack_status_text(RefpackStatus status);

}  // namespace unbaler
