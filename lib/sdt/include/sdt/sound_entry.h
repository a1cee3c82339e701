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
#include <vector>

#include "platform/console.h"
#include "bytes/output_budget.h"
#include "platform/output_tree.h"
#include "sdt/sdt_bank.h"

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

// The name of the entry's file: its base name and the extension of its kind
// ("BOOM.VAG" as a VAG sound gives "BOOM.vag"). A name with "/" in it names a
// file in a folder below the bank's folder.
std::string entry_file_name(const SdtEntryHeader& header, SoundKind kind);

// An entry's file name as a path below the bank's folder, for an output
// tree: the folder parts are split at "/" (on Windows also at "\\", which
// the system takes for one) and empty parts dropped, as the system drops
// them in a path ("/x" and "a//b" name the files "x" and "a/b"). No part can
// be "." or "..": the base name ends at its first dot.
std::string entry_relative_path(std::string_view fileName);

// The bytes of the entry's file: the VAG header and the data for a VAG
// sound, the data unchanged for an MP2 sound.
std::vector<std::uint8_t> entry_file_bytes(std::span<const std::uint8_t> data, const SdtEntryHeader& header,
                                           SoundKind kind);

// Why an entry's file could not be written: the step that failed ("create"
// or "write"; the close counts as writing) and the tree's text.
struct EntryFileFailure {
  const char* step = "";
  std::string text;
};

// Writes the entry's file, the same bytes as entry_file_bytes() (the header
// and the data each with one write, the data never copied), as `relative` in
// `tree`, and closes it. False, with what failed, when a step fails.
bool write_entry_file(grim::OutputTree& tree, std::string_view relative, std::span<const std::uint8_t> data,
                      const SdtEntryHeader& header, SoundKind kind, EntryFileFailure& failure);

// The reason a message gives when a folder part of an entry's name is a
// symbolic link: the file is not made there, wherever the link points.
inline constexpr const char* kThroughLinkText = "a folder on its way is a symbolic link";

// Where one bank's sounds go and where the messages about them are written.
struct BankOutput {
  // The bank's folder path, ending in "/", then the file name of the entry
  // being written: for messages; the files go into `files`, whose root is
  // that folder.
  std::string outputPath;
  // Where the entry's file name starts in outputPath.
  std::size_t nameArea = 0;
  grim::OutputTree& files;
  grim::Console& console;
  // What the bank's files may still take, in bytes.
  grim::OutputBudget budget = grim::OutputBudget(std::numeric_limits<std::uint64_t>::max());
};

// Creates the entry's file in the bank's folder (the root of output.files)
// and writes it. True when the file was created, written and closed; false
// after writing its own message to the console.
bool write_sound_entry(std::span<const std::uint8_t> data, const SdtEntryHeader& header,
                       BankOutput& output);

}  // namespace soundsift
