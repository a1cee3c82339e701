/*
 * Turns a sound entry into the file it is saved as: name, size and bytes. The format code picks
 * the kind, and the kind settles the rest: Vag data gets a header built from the entry in front of
 * it, Mp2 data goes out unchanged. The name and byte functions take the kind as an argument, so
 * sound_kind_for has to run before them.
 */
#include "sdt/sound_entry.h"

#include <algorithm>

#include "bytes/byte_fields.h"

namespace sdt {

// An unknown code returns false and leaves `kind` untouched.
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

// Cuts at the first dot, so "a.b.vag" gives "a"; with neither dot nor zero byte, all kNameSize
// bytes are the name.
std::string entry_base_name(const std::array<std::uint8_t, kNameSize>& name) {
  const auto end = std::find_if(name.begin(), name.end(), [](std::uint8_t c) { return c == '.' || c == '\0'; });
  return std::string(name.begin(), end);
}

std::uint64_t entry_file_size(const SdtEntryHeader& header) {
  SoundKind kind{};
  if (!sound_kind_for(header.formatCode, kind)) return 0;
  // Widened before the addition, so a dataSize near the 32-bit limit cannot wrap.
  return std::uint64_t{header.dataSize} + (kind == SoundKind::Vag ? kVagHeaderSize : 0);
}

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

namespace {

// ".vag" or ".mp2".
std::string_view extension_for(SoundKind kind) {
  static constexpr std::string_view kExtensions[] = {".vag", ".mp2"};
  return kExtensions[kind == SoundKind::Vag ? 0 : 1];
}

}  // namespace

std::string entry_file_name(const SdtEntryHeader& header, SoundKind kind) {
  return entry_base_name(header.name) + std::string(extension_for(kind));
}

// `data` is not measured against header.dataSize; the result has the size entry_file_size gives
// only when the two agree.
std::vector<std::uint8_t> entry_file_bytes(std::span<const std::uint8_t> data, const SdtEntryHeader& header,
                                           SoundKind kind) {
  std::vector<std::uint8_t> bytes;
  if (kind == SoundKind::Vag) {
    const auto vag = make_vag_header(header);
    bytes.reserve(vag.size() + data.size());
    bytes.assign(vag.begin(), vag.end());
  }
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

}  // namespace sdt
