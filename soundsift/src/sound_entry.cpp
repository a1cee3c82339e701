#include "soundsift/sound_entry.h"

#include <algorithm>
#include <cstring>

namespace soundsift {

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

std::string entry_base_name(const std::array<char, kNameSize>& name) {
  const auto end = std::find_if(name.begin(), name.end(), [](char c) { return c == '.' || c == '\0'; });
  return std::string(name.begin(), end);
}

bool names_a_device(std::string_view baseName) {
  std::string_view part = baseName;
  const std::size_t separator = part.find_last_of("/\\");
  if (separator != std::string_view::npos) part.remove_prefix(separator + 1);
  part = part.substr(0, part.find(':'));
  while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
  std::string upper(part);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (upper == device) return true;
  if (upper.size() != 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0)) return false;
  const char number = upper[3];
  return (number >= '0' && number <= '9') || number == '\xB9' || number == '\xB2' || number == '\xB3';
}

namespace {

void put_u32_be(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

std::array<std::uint8_t, kVagHeaderSize> make_vag_header(const SdtEntryHeader& header) {
  std::array<std::uint8_t, kVagHeaderSize> vag{};  // every byte not set below is zero
  std::memcpy(&vag[0x00], "VAGp", 4);
  put_u32_be(&vag[0x0C], header.dataSize);
  put_u32_be(&vag[0x10], header.sampleRate);
  std::memcpy(&vag[0x14], "Brannoxvel", 10);
  const auto nameEnd = std::find(header.name.begin(), header.name.end(), '\0');
  std::transform(header.name.begin(), nameEnd, &vag[0x20],
                 [](char c) { return static_cast<std::uint8_t>(c); });
  return vag;
}

bool write_sound_entry(std::span<const std::uint8_t> data, const SdtEntryHeader& header,
                       BankOutput& output) {
  SoundKind kind{};
  if (!sound_kind_for(header.formatCode, kind)) {
    output.console.err(format_text("\n\tUnknown sound format for entry %.16s (field value: 0x%04X)\n",
                                   header.name.data(), static_cast<unsigned>(header.formatCode)));
    return false;
  }

  std::string& path = output.outputPath;
  path.resize(output.nameArea);
  const std::string baseName = entry_base_name(header.name);
  path += baseName;
  path += extension_for(kind);

  if (kSystemReservesDeviceNames && names_a_device(baseName)) {
    output.console.err(format_text("\n\tCouldn't create file %s: the name is reserved for a device\n", path.c_str()));
    return false;
  }
  OutputSink& file = output.files;
  if (!file.create(path)) {
    output.console.err(
        format_text("\n\tCouldn't create file %s: %s\n", path.c_str(), file.error_text().c_str()));
    return false;
  }
  const bool written =
      (kind != SoundKind::Vag || file.write(make_vag_header(header))) && file.write(data);
  // A failed write keeps its own error text; closing the file afterwards may
  // report another.
  std::string error = written ? std::string() : file.error_text();
  const bool closed = file.close();
  if (written && !closed) error = file.error_text();
  if (!written || !closed) {
    output.console.err(format_text("\n\tCouldn't write file %s: %s\n", path.c_str(), error.c_str()));
    return false;
  }
  return true;
}

}  // namespace soundsift
