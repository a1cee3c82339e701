/*
 * Turns textures, sound banks and archive entries held in memory into a flat list of outputs:
 * folders, files and errors. Each convert function appends to the caller's list and returns
 * nothing, so a failure becomes an error output and the loops over images and sounds carry on with
 * the next item. An archive entry is unpacked if needed, then handed to the texture or bank
 * conversion when its content calls for it, and those work down to single images and sounds. Paths
 * are built with "/" and a folder is appended before the files inside it.
 */
#include "grimkit/extract_outputs.h"

#include <optional>

#include "platform/console.h"
#include "bytes/windows_names.h"
#include "vag/vag_adpcm.h"
#include "sdt/sound_entry.h"

namespace grimkit {

namespace {

void add_folder(Outputs& outputs, std::string path) {
  Output output;
  output.kind = Output::Kind::folder;
  output.path = std::move(path);
  outputs.push_back(std::move(output));
}

// Leaves the kind at its default, unlike the folder and error helpers. The buffer goes into owned
// first and bytes is set from it there, so the order of these two assignments matters.
void add_file(Outputs& outputs, std::string path, std::string label, std::vector<std::uint8_t> bytes) {
  Output output;
  output.path = std::move(path);
  output.text = std::move(label);
  output.owned = std::move(bytes);
  output.bytes = output.owned;
  outputs.push_back(std::move(output));
}

// "a/b" and "c" give "a/b/c"; an empty folder is the output folder itself,
// and an empty name the folder.
std::string below(const std::string& folder, std::string_view name) {
  if (name.empty()) return folder;
  return folder.empty() ? std::string(name) : folder + "/" + std::string(name);
}

bool is_safe_tag_byte(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

}  // namespace

void add_error(Outputs& outputs, std::string text) {
  Output output;
  output.kind = Output::Kind::error;
  output.text = std::move(text);
  outputs.push_back(std::move(output));
}

// Looks for the dot only after the last separator, so a dot in a folder name is ignored.
// "a/b.tar.gz" gives "b.tar", and ".cfg" stays whole because its only dot is at position 0.
std::string output_stem(std::string_view path) {
  std::size_t start = path.size();
  while (start > 0 && !grim::is_path_separator(path[start - 1])) --start;
  std::string_view name = path.substr(start);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

// A zero byte ends the tag early, and whatever follows it is not looked at. One unacceptable byte
// before that discards the whole tag, not just the byte: "ab" and two zeros give "ab", while
// "a/bc" gives an empty string.
std::string safe_tag(const std::array<std::uint8_t, 4>& tag) {
  std::string text;
  for (std::uint8_t c : tag) {
    if (c == 0) break;
    if (!is_safe_tag_byte(c)) return {};
    text.push_back(static_cast<char>(c));
  }
  return text;
}

std::string texture_image_stem(const TextureImageInfo& image, std::size_t count) {
  // The width is the digit count of the highest index, so names sort in image order: 10 images
  // need one digit, 11 need two, and image 3 of 11 becomes "03". Testing for 0 first keeps count -
  // 1 from wrapping around.
  const int width = static_cast<int>(std::to_string(count == 0 ? 0 : count - 1).size());
  std::string stem = grim::format_text("%0*u", width, image.index);
  const std::string tag = safe_tag(image.tag);
  if (!tag.empty()) stem += "-" + tag;
  return stem;
}

std::string sound_output_name(std::string_view name) { return grim::printable(name); }

// Only a VAG sound converted to WAV gets a new extension; other sounds keep the bank's file name
// even when WAV is asked for.
std::string bank_file_name(const BankEntry& entry, SoundFormat sound) {
  if (entry.vag && sound == SoundFormat::wav) return sound_output_name(entry.name) + ".wav";
  return sound_output_name(entry.file_name);
}

void convert_texture_image(std::span<const std::uint8_t> texture, const TextureImageInfo& image,
                           const std::string& stem, const std::string& label, ImageFormat format,
                           Outputs& outputs, unsigned threads) {
  // The texture's messages name the image themselves ("image 5 is truncated: ...").
  if (!image.error.empty()) {
    add_error(outputs, label + ": " + image.error);
    return;
  }
  std::vector<std::uint8_t> bytes;
  std::string error;
  const bool png = format == ImageFormat::png;
  const bool converted = png ? texture_image_to_png(texture, image.index, png::PngOptions{.threads = threads}, bytes, error)
                             : texture_image_to_tga(texture, image.index, bytes, error);
  if (!converted) {
    add_error(outputs, label + ": " + error);
    return;
  }
  add_file(outputs, stem + (png ? ".png" : ".tga"), label + grim::format_text(": image %u", image.index),
           std::move(bytes));
}

void convert_texture(std::span<const std::uint8_t> texture, const std::string& stem, const std::string& label,
                     ImageFormat format, Outputs& outputs, unsigned threads) {
  std::vector<TextureImageInfo> images;
  std::string error;
  if (!list_texture_images(texture, images, error)) {
    add_error(outputs, label + ": " + error);
    return;
  }
  // A lone image takes the stem as its file name, with no folder around it. A list of any other
  // size, even an empty one, gets a folder.
  if (images.size() == 1) {
    convert_texture_image(texture, images[0], stem, label, format, outputs, threads);
    return;
  }
  add_folder(outputs, stem);
  for (const TextureImageInfo& image : images)
    convert_texture_image(texture, image, below(stem, texture_image_stem(image, images.size())), label, format,
                          outputs, threads);
}

void convert_bank_entry(const BankEntry& entry, const std::string& folder, const std::string& label,
                        SoundFormat sound, Outputs& outputs) {
  const std::string entry_label = label + ": " + grim::printable(entry.name);
  if (!entry.error.empty()) {
    add_error(outputs, entry_label + ": " + entry.error);
    return;
  }
  const std::string name = bank_file_name(entry, sound);
  // Soundsift writes such a name into a subfolder only if one is there; we
  // make no folder from a sound's name.
  if (name.find('/') != std::string::npos) {
    add_error(outputs, entry_label + ": the name holds a \"/\"");
    return;
  }
  std::vector<std::uint8_t> bytes;
  // This condition must match the one in bank_file_name, or the extension would not fit the bytes
  // written.
  if (entry.vag && sound == SoundFormat::wav) {
    std::vector<std::int16_t> samples;
    const std::optional<vag::SampleLoop> loop = vag::decode_vag(entry.data, samples);
    bytes = vag::make_wav(samples, entry.rate, loop);
  } else {
    bytes = sdt::entry_file_bytes(entry.data, entry.header, entry.vag ? sdt::SoundKind::Vag : sdt::SoundKind::Mp2);
  }
  add_file(outputs, below(folder, name), entry_label, std::move(bytes));
}

void convert_bank(std::span<const std::uint8_t> bank, const std::string& folder, const std::string& label,
                  SoundFormat sound, Outputs& outputs) {
  sdt::BankLayout layout{};
  std::vector<BankEntry> entries;
  std::string error;
  if (!list_bank(bank, layout, entries, error)) {
    add_error(outputs, label + ": " + error);
    return;
  }
  // Added only once the listing has succeeded, so an unreadable bank leaves an error and no empty
  // folder.
  add_folder(outputs, folder);
  for (const BankEntry& entry : entries) convert_bank_entry(entry, folder, label, sound, outputs);
}

void convert_archive_entry(const ArchiveEntry& entry, const std::string& root, const std::string& label,
                           const Conversion& conversion, Outputs& outputs) {
  std::string_view path = entry.path;
  if (entry.folder && !path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::string entry_label = label + ": " + grim::printable(path);
  if (!entry.error.empty()) {
    add_error(outputs, entry_label + ": " + entry.error);
    return;
  }
  if (entry.folder) {
    add_folder(outputs, below(root, path));
    return;
  }
  // Declared out here because bytes may view it until the function ends.
  std::vector<std::uint8_t> unpacked;
  std::span<const std::uint8_t> bytes = entry.data;
  if (entry.refpack) {
    std::string error;
    if (!unpack_archive_entry(entry, unpacked, error)) {
      add_error(outputs, entry_label + ": " + error);
      return;
    }
    bytes = unpacked;
  }
  if (conversion.deep) {
    // a/b.ssh becomes a/b.png or the folder a/b; snd/V.SDT the folder snd/V.
    const std::size_t slash = path.rfind('/');
    const std::string folder(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
    // Without a slash, npos + 1 wraps to 0 and substr takes the whole path: "V.SDT" under root
    // "out" gives "out/V".
    const std::string stem = below(below(root, folder), output_stem(path.substr(slash + 1)));
    // The choice rests on the unpacked content, not the extension. A recognised texture or bank
    // returns even if its conversion fails, so the raw file is not written as a fallback. Nested
    // archives are not opened but written as they are.
    switch (detect_kind(bytes)) {
      case FileKind::texture:
        convert_texture(bytes, stem, entry_label, conversion.image, outputs, conversion.threads);
        return;
      case FileKind::bank:
        convert_bank(bytes, stem, entry_label, conversion.sound, outputs);
        return;
      case FileKind::archive:
      case FileKind::unknown:
        break;
    }
  }
  Output output;
  output.path = below(root, path);
  output.text = entry_label;
  if (entry.refpack) {
    output.owned = std::move(unpacked);
    output.bytes = output.owned;
  } else {
    // Nothing is copied into owned here; bytes is taken straight from the entry's data.
    output.bytes = entry.data;
  }
  outputs.push_back(std::move(output));
}

}  // namespace grimkit
