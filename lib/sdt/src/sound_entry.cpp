#include "sdt/sound_entry.h"

#include <algorithm>

#include "bytes/byte_fields.h"
#include "platform/output_tree.h"
#include "bytes/windows_names.h"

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

std::string entry_base_name(const std::array<std::uint8_t, kNameSize>& name) {
  const auto end = std::find_if(name.begin(), name.end(), [](std::uint8_t c) { return c == '.' || c == '\0'; });
  return std::string(name.begin(), end);
}

std::uint64_t entry_file_size(const SdtEntryHeader& header) {
  SoundKind kind{};
  if (!sound_kind_for(header.formatCode, kind)) return 0;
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

std::string entry_file_name(const SdtEntryHeader& header, SoundKind kind) {
  return entry_base_name(header.name) + std::string(extension_for(kind));
}

std::string entry_relative_path(std::string_view fileName) {
  std::string relative;
  bool slashDue = false;  // a separator after the last part taken
  for (const char c : fileName) {
    if (grim::is_path_separator(c)) {
      slashDue = !relative.empty();
      continue;
    }
    if (slashDue) relative += '/';
    slashDue = false;
    relative += c;
  }
  return relative;
}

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

bool write_entry_file(grim::OutputTree& tree, std::string_view relative, std::span<const std::uint8_t> data,
                      const SdtEntryHeader& header, SoundKind kind, EntryFileFailure& failure) {
  if (!tree.create_file(relative, failure.text)) {
    failure.step = "create";
    return false;
  }
  const bool written =
      (kind != SoundKind::Vag || tree.write(make_vag_header(header), failure.text)) && tree.write(data, failure.text);
  // A failed write keeps its own text; closing the file afterwards may
  // report another.
  std::string closeError;
  const bool closed = tree.close_file(closeError);
  if (written && closed) return true;
  failure.step = "write";
  if (written) failure.text = closeError;
  return false;
}

bool write_sound_entry(std::span<const std::uint8_t> data, const SdtEntryHeader& header,
                       BankOutput& output) {
  SoundKind kind{};
  if (!sound_kind_for(header.formatCode, kind)) {
    output.console.err(grim::format_text("\n\tUnknown sound format for entry %s (field value: 0x%04X)\n",
                                         grim::printable(name_text(header)).c_str(),
                                         static_cast<unsigned>(header.formatCode)));
    return false;
  }

  std::string& path = output.outputPath;
  path.resize(output.nameArea);
  path += entry_file_name(header, kind);
  const std::string relative = entry_relative_path(std::string_view(path).substr(output.nameArea));
  // `step` is "create" or "write"; the path is shown only in a message.
  const auto fail = [&](const char* step, const std::string& reason) {
    output.console.err(grim::format_text("\n\tCouldn't %s file %s: %s\n", step, grim::printable(path).c_str(),
                                         reason.c_str()));
    return false;
  };

  if (grim::kSystemReservesDeviceNames && grim::is_windows_device_name(entry_base_name(header.name)))
    return fail("create", "the name is reserved for a device");
  EntryFileFailure failure;
  if (write_entry_file(output.files, relative, data, header, kind, failure)) return true;
  // A link at the file's own name is replaced; the tree refuses one only
  // where it bears a folder part of the name.
  if (failure.text == grim::kSymbolicLinkText) failure.text = kThroughLinkText;
  return fail(failure.step, failure.text);
}

}  // namespace soundsift
