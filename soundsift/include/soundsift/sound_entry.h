#pragma once

// Writing one sound of a bank as a file of its own: ".vag" files get a 48-byte
// VAG header (big-endian numbers) in front of the stored data, ".mp2" files
// hold the stored data unchanged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/output_budget.h"
#include "soundsift/output_sink.h"
#include "soundsift/sdt_bank.h"

namespace soundsift {

enum class SoundKind { Vag, Mp2 };

inline constexpr std::uint16_t kFormatVag = 0x8010;
inline constexpr std::uint16_t kFormatMp2 = 0x2410;
inline constexpr std::uint16_t kFormatMp2Alt = 0x2510;

inline constexpr std::size_t kVagHeaderSize = 48;

// The kind of sound a formatCode stands for; false for an unknown code.
bool sound_kind_for(std::uint16_t formatCode, SoundKind& kind);

// ".vag" or ".mp2".
std::string_view extension_for(SoundKind kind);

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

// Where one bank's sounds go and where the messages about them are written.
struct BankOutput {
  // The bank's folder path, ending in "/", then the file name of the entry
  // being written.
  std::string outputPath;
  // Where the entry's file name starts in outputPath.
  std::size_t nameArea = 0;
  OutputSink& files;
  grim::Console& console;
  // What the bank's files may still take, in bytes.
  grim::OutputBudget budget = grim::OutputBudget(std::numeric_limits<std::uint64_t>::max());
};

// Creates the entry's file in the bank's folder (outputPath up to nameArea)
// and writes it. True when the file was created, written and closed; false
// after writing its own message to the console.
bool write_sound_entry(std::span<const std::uint8_t> data, const SdtEntryHeader& header,
                       BankOutput& output);

}  // namespace soundsift
