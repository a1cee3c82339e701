/*
 * Turns one bank entry into one output file. The format code picks the kind, and the kind picks
 * the extension and whether a VAG header goes before the data. An unknown code stops the entry
 * before a path is built or a file created. The path lives in the BankOutput that the entries of a
 * bank share.
 */
#include "soundsift/sound_entry.h"

#include <algorithm>

#include "common/byte_fields.h"
#include "common/windows_names.h"

namespace soundsift {

// Leaves `kind` untouched for an unknown code, so the result must be checked before `kind` is
// used.
bool sound_kind_for(std::uint16_t formatCode, SoundKind& kind) {
  switch (formatCode) {
    case kFormatVag:
      kind = SoundKind::Vag;
      return true;
    case kFormatMp2:
    case kFormatMp2Alt:
      kind = SoundKind::Mp2;
      return true;
    default:
      return false;
  }
}

std::string_view extension_for(SoundKind kind) {
  static constexpr std::string_view kExtensions[] = {".vag", ".mp2"};
  return kExtensions[kind == SoundKind::Vag ? 0 : 1];
}

std::string entry_base_name(const std::array<std::uint8_t, kNameSize>& name) {
  // Cuts at the first dot or NUL, so BOOM.WAV gives BOOM; a name that fills its whole field
  // without either is taken entire.
  const auto end = std::find_if(name.begin(), name.end(), [](std::uint8_t c) { return c == '.' || c == '\0'; });
  return std::string(name.begin(), end);
}

std::uint64_t entry_file_size(const SdtEntryHeader& header) {
  SoundKind kind{};
  if (!sound_kind_for(header.formatCode, kind)) return 0;
  // Widened to 64 bits before the addition, since a dataSize near the u32 limit would wrap.
  return std::uint64_t{header.dataSize} + (kind == SoundKind::Vag ? kVagHeaderSize : 0);
}

// Numbers go out big-endian though the bank stores them little-endian: a rate of 22050 stands as
// 22 56 in the bank and becomes 00 00 56 22 here.
std::array<std::uint8_t, kVagHeaderSize> make_vag_header(const SdtEntryHeader& header) {
  static constexpr std::uint8_t kMagic[] = {'V', 'A', 'G', 'p'};
  static constexpr std::uint8_t kMaker[] = {'B', 'r', 'a', 'n', 'n', 'o', 'x', 'v', 'e', 'l'};
  const std::string_view name = name_text(header);
  const std::span<const std::uint8_t> nameBytes(header.name.data(), name.size());
  std::array<std::uint8_t, kVagHeaderSize> vag{};
  // magic, version 0, zero, dataSize, sampleRate, maker, zero, name zero-filled to 16
  grim::FieldWriter(vag).bytes(kMagic).be32(0).zeros(4).be32(header.dataSize).be32(header.sampleRate)
      .bytes(kMaker).zeros(2).bytes(nameBytes).zeros(kNameSize - nameBytes.size());
  return vag;
}

bool write_sound_entry(std::span<const std::uint8_t> data, const SdtEntryHeader& header,
                       BankOutput& output) {
  SoundKind kind{};
  // Returning false ends the whole bank, as the extraction loops stop at the first entry that
  // fails.
  if (!sound_kind_for(header.formatCode, kind)) {
    output.console.err(grim::format_text("\n\tUnknown sound format for entry %s (field value: 0x%04X)\n",
                                         grim::printable(name_text(header)).c_str(),
                                         static_cast<unsigned>(header.formatCode)));
    return false;
  }

  std::string& path = output.outputPath;
  // Cuts the previous entry's name off and keeps the folder: for VOICE_extracted/ nameArea is 16,
  // and without the cut names would pile up.
  path.resize(output.nameArea);
  const std::string baseName = entry_base_name(header.name);
  path += baseName;
  path += extension_for(kind);
  // `action` is "create" or "write"; the path is shown only in a message.
  const auto fail = [&](const char* action, const std::string& reason) {
    output.console.err(grim::format_text("\n\tCouldn't %s file %s: %s\n", action, grim::printable(path).c_str(),
                                         reason.c_str()));
    return false;
  };

  // Windows reserves names such as NUL even with an extension, so the base name is tested.
  if (grim::kSystemReservesDeviceNames && grim::is_windows_device_name(baseName))
    return fail("create", "the name is reserved for a device");
  OutputSink& file = output.files;
  if (!file.create(path)) return fail("create", file.error_text());
  const bool written =
      (kind != SoundKind::Vag || file.write(make_vag_header(header))) && file.write(data);
  // A failed write keeps its own error text; closing the file afterwards may
  // report another.
  std::string error = written ? std::string() : file.error_text();
  // Closing happens after a failed write too, and its own failure counts, since buffered bytes may
  // fail to reach the disk only then.
  const bool closed = file.close();
  if (written && !closed) error = file.error_text();
  if (!written || !closed) return fail("write", error);
  return true;
}

}  // namespace soundsift
