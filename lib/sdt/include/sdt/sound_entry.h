#pragma once

// One sound of a bank as a file of its own: ".vag" files get a 48-byte VAG
// header (big-endian numbers) in front of the stored data, ".mp2" files hold
// the stored data unchanged. The names and the bytes; writing them is the
// programs' part.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sdt/sdt_bank.h"

namespace sdt {

enum class SoundKind { Vag, Mp2 };

inline constexpr std::uint16_t kFormatVag = 0x8010;
inline constexpr std::uint16_t kFormatMp2 = 0x2410;
inline constexpr std::uint16_t kFormatMp2Alt = 0x2510;

inline constexpr std::size_t kVagHeaderSize = 48;

// The kind of sound a formatCode stands for; false for an unknown code.
bool sound_kind_for(std::uint16_t formatCode, SoundKind& kind);

// The entry's name up to, not including, its first "." or zero byte (all 16
// bytes when it holds neither), its bytes unchanged. Because it ends at the
// first dot it can never hold a parent-folder step.
std::string entry_base_name(const std::array<std::uint8_t, kNameSize>& name);

// How many bytes the entry's file will hold: the data, behind a VAG header
// for VAG sounds; 0 for an unknown format, which makes no file.
std::uint64_t entry_file_size(const SdtEntryHeader& header);

// The VAG header of an entry:
//   0x00  "VAGp"   0x04  version 0   0x08  zero
//   0x0C  dataSize (u32 BE)          0x10  sampleRate (u32 BE)
//   0x14  "Brannoxvel"  0x1E  zero   0x20  name up to its first zero byte, zero-filled
std::array<std::uint8_t, kVagHeaderSize> make_vag_header(const SdtEntryHeader& header);

// The name of the entry's file: its base name and the extension of its kind
// ("BOOM.VAG" as a VAG sound gives "BOOM.vag"), its bytes unchanged: it may
// hold separators, and where such a file goes is the writer's choice.
std::string entry_file_name(const SdtEntryHeader& header, SoundKind kind);

// The bytes of the entry's file: the VAG header and the data for a VAG
// sound, the data unchanged for an MP2 sound.
std::vector<std::uint8_t> entry_file_bytes(std::span<const std::uint8_t> data, const SdtEntryHeader& header,
                                           SoundKind kind);

}  // namespace sdt
