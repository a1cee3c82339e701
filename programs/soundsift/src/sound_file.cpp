#include "soundsift/sound_file.h"

#include "bytes/windows_names.h"
#include "platform/output_tree.h"

namespace soundsift {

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

bool write_entry_file(grim::OutputTree& tree, std::string_view relative, std::span<const std::uint8_t> data,
                      const sdt::SdtEntryHeader& header, sdt::SoundKind kind, EntryFileFailure& failure) {
  if (!tree.create_file(relative, failure.text)) {
    failure.step = "create";
    return false;
  }
  const bool written =
      (kind != sdt::SoundKind::Vag || tree.write(sdt::make_vag_header(header), failure.text)) && tree.write(data, failure.text);
  // A failed write keeps its own text; closing the file afterwards may
  // report another.
  std::string closeError;
  const bool closed = tree.close_file(closeError);
  if (written && closed) return true;
  failure.step = "write";
  if (written) failure.text = closeError;
  return false;
}

bool write_sound_entry(std::span<const std::uint8_t> data, const sdt::SdtEntryHeader& header,
                       BankOutput& output) {
  sdt::SoundKind kind{};
  if (!sdt::sound_kind_for(header.formatCode, kind)) {
    output.console.err(grim::format_text("\n\tUnknown sound format for entry %s (field value: 0x%04X)\n",
                                         grim::printable(sdt::name_text(header)).c_str(),
                                         static_cast<unsigned>(header.formatCode)));
    return false;
  }

  std::string& path = output.outputPath;
  path.resize(output.nameArea);
  path += sdt::entry_file_name(header, kind);
  const std::string relative = entry_relative_path(std::string_view(path).substr(output.nameArea));
  // `step` is "create" or "write"; the path is shown only in a message.
  const auto fail = [&](const char* step, const std::string& reason) {
    output.console.err(grim::format_text("\n\tCouldn't %s file %s: %s\n", step, grim::printable(path).c_str(),
                                         reason.c_str()));
    return false;
  };

  if (grim::kSystemReservesDeviceNames && grim::is_windows_device_name(sdt::entry_base_name(header.name)))
    return fail("create", "the name is reserved for a device");
  EntryFileFailure failure;
  if (write_entry_file(output.files, relative, data, header, kind, failure)) return true;
  // A link at the file's own name is replaced; the tree refuses one only
  // where it bears a folder part of the name.
  if (failure.text == grim::kSymbolicLinkText) failure.text = kThroughLinkText;
  return fail(failure.step, failure.text);
}

}  // namespace soundsift
