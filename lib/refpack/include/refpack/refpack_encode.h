#pragma once

// RefPack writing: the command forms packed as refpack_decode reads them, and
// the encoder that turns bytes into a stream.
//
// Levels: 1 is a greedy parse over a hash table of 4-byte prefixes, fast and
// single-pass; 2 to 9 parse each block of input for the fewest stream bytes
// (every command form priced by its size) over hash chains that are searched
// deeper at every level. 9 gives the smallest streams.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace refpack {

inline constexpr int kRefpackFastestLevel = 1;
inline constexpr int kRefpackSmallestLevel = 9;

// The three copying forms, by the size of their command.
enum class RefpackCopyForm {
  Short,   // 2 bytes: length 3-10, distance 1-1,024
  Medium,  // 3 bytes: length 4-67, distance 1-16,384
  Long,    // 4 bytes: length 5-1,028, distance 1-131,072
};

// True when a copy of `length` from `distance` back fits `form`.
bool refpack_copy_fits(RefpackCopyForm form, std::size_t length, std::size_t distance);

// Packs the command bytes of a copy (without its literals) into `command`
// and returns how many there are (2, 3 or 4). `literals` (0-3) literal bytes
// follow them in the stream. The copy must fit the form and literals be at
// most 3; the caller checks both.
std::size_t refpack_pack_copy(RefpackCopyForm form, std::size_t literals, std::size_t length, std::size_t distance,
                              std::span<std::uint8_t, 4> command);

// The command byte of a literal run of `literals` bytes (4-112, a multiple
// of 4) and of the stop command with `literals` (0-3) trailing bytes.
std::uint8_t refpack_run_command(std::size_t literals);
std::uint8_t refpack_stop_command(std::size_t literals);

// The most bytes refpack_encode writes for `size` input bytes: the stream of
// literal runs alone (header, the bytes, a run command per 112, the stop).
// Every copy the encoder chooses makes the stream smaller than that.
std::size_t refpack_encoded_bound(std::size_t size);

enum class RefpackEncodeCode {
  none,
  bad_level,  // `level` is outside kRefpackFastestLevel to kRefpackSmallestLevel
  too_large,  // `size` bytes are more than a stream header announces (kRefpackMaxSize)
};

// Why refpack_encode made no stream.
struct RefpackEncodeFault {
  RefpackEncodeCode code = RefpackEncodeCode::none;
  int level = 0;         // bad_level: the level asked for
  std::size_t size = 0;  // too_large: the bytes given
};

// Encodes `data` into `stream` (replacing its contents) as a stream with a
// 5-byte header. False, with the fault, for a level outside 1-9 or more
// bytes than a stream header can announce (16,777,215): such files are
// stored. A stream that is not smaller than the data is valid but not worth
// keeping; the caller stores those too.
bool refpack_encode(std::span<const std::uint8_t> data, int level, std::vector<std::uint8_t>& stream,
                    RefpackEncodeFault& fault);

}  // namespace refpack
