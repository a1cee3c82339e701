#include "grimkit/pack.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <map>
#include <optional>

#include "platform/folder_listing.h"
#include "platform/input_file.h"
#include "platform/replace_file.h"
#include "grimkit/archive_texts.h"
#include "grimkit/entries.h"
#include "grimkit/image_read.h"
#include "grimkit/texture_image.h"
#include "grimkit/texture_pack.h"
#include "vag/vag_adpcm.h"
#include "vag/vag_encoder.h"
#include "vag/wav_reader.h"
#include "sdt/bank_writer.h"
#include "sdt/sound_entry.h"
#include "lnk/archive_writer.h"
#include "lnk/archive.h"
#include "refpack/refpack_encode.h"

namespace grimkit {
namespace {

// --- reading the files to pack

struct Reading {
  grim::InputFiles read;   // every file read, which the output must never be
  std::string failed;      // the path that could not be read
  std::string error;
};

bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes, Reading& reading) {
  grim::InputFile file;
  if (!file.open(path.c_str())) {
    reading.failed = path;
    reading.error = file.error_text();
    return false;
  }
  reading.read.add(file.identity());
  if (file.size() > bytes.max_size()) {
    reading.failed = path;
    reading.error = "it is larger than this build can hold in memory";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(file.size()));
  if (!file.read_exact(0, bytes)) {
    reading.failed = path;
    reading.error = file.error_text();
    return false;
  }
  return true;
}

// The tree below the folder `path`: its regular files and real folders. A
// link or any other object in it ends the pack, so nothing from outside the
// tree can be packed by a link that points there.
bool read_tree(const std::string& path, unsigned depth, lnk::PackFolder& folder, Reading& reading) {
  if (depth > lnk::kMaxFolderDepth + 1) {
    reading.failed = path;
    reading.error = grim::format_text("it lies more than %u levels deep", lnk::kMaxFolderDepth);
    return false;
  }
  std::vector<grim::ListedEntry> entries;
  if (!grim::list_folder(path, entries, reading.error)) {
    reading.failed = path;
    return false;
  }
  for (const auto& entry : entries) {
    const std::string inner = path + "/" + entry.name;
    switch (entry.kind) {
      case grim::ListedKind::file: {
        lnk::PackFile file{entry.name, {}};
        if (!read_file(inner, file.bytes, reading)) return false;
        folder.files.push_back(std::move(file));
        break;
      }
      case grim::ListedKind::folder: {
        lnk::PackFolder sub;
        sub.name = entry.name;
        if (!read_tree(inner, depth + 1, sub, reading)) return false;
        folder.folders.push_back(std::move(sub));
        break;
      }
      case grim::ListedKind::other:
        reading.failed = inner;
        reading.error = "it is not a regular file or a folder (a link, say), which pack never follows";
        return false;
    }
  }
  return true;
}

std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// --- archives

lnk::PackEncoder encoder_for(const Options& options) {
  if (options.store) return {};
  const unsigned level = options.level != 0 ? options.level : kDefaultPackLevel;
  return [level](std::span<const std::uint8_t> content, std::vector<std::uint8_t>& stream) {
    std::string unused;  // a file the encoder refuses (too large for a stream) is stored
    return refpack::refpack_encode(content, static_cast<int>(level), stream, unused);
  };
}

int report(grim::Console& console, const std::string& path, const std::string& message) {
  console.errf("grimkit: %s: %s\n", grim::printable(path).c_str(), message.c_str());
  return 1;
}

int pack_archive(const Options& options, const std::optional<std::vector<std::uint8_t>>& original,
                 Reading& reading, grim::Console& console) {
  lnk::PackFolder tree;
  const std::string source = without_trailing_separators(options.files[0]);
  if (!read_tree(source, 0, tree, reading)) return report(console, reading.failed, reading.error);
  std::vector<std::uint8_t> archive;
  lnk::PackFault fault;
  const bool made = original ? lnk::pack_archive_like(*original, tree, encoder_for(options), archive, fault)
                             : lnk::pack_archive(tree, encoder_for(options), archive, fault);
  if (!made) return report(console, original ? options.like : options.files[0], pack_fault_text(fault));
  std::string error;
  if (!grim::replace_file(options.output, archive, &reading.read, error)) return report(console, options.output, error);
  return 0;
}

void warn(grim::Console& console, const std::string& path, const std::string& message) {
  console.errf("grimkit: %s: %s\n", grim::printable(path).c_str(), message.c_str());
}

// True when `relative` names a regular file below the folder `root`, every
// part of the way a real folder (nothing is reached through a link).
bool is_regular_below(const std::string& root, const std::string& relative) {
  std::string folder = root;
  std::string_view rest = relative;
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::string part(rest.substr(0, slash));
    std::vector<grim::ListedEntry> entries;
    std::string error;
    if (part.empty() || !grim::list_folder(folder, entries, error)) return false;
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == part; });
    if (found == entries.end()) return false;
    if (slash == std::string_view::npos) return found->kind == grim::ListedKind::file;
    if (found->kind != grim::ListedKind::folder) return false;
    folder += "/" + part;
    rest.remove_prefix(slash + 1);
  }
}

// --- sound banks

constexpr std::size_t kVagHeaderBytes = soundsift::kVagHeaderSize;

// The new data of one VAG entry from a WAV file: the original's data when the
// WAV holds exactly what it decodes to, so an unchanged extraction changes
// nothing.
bool update_from_wav(const std::vector<std::uint8_t>& file, const soundsift::BankEntryPlace& entry,
                     std::span<const std::uint8_t> old_data, soundsift::EntryUpdate& update, std::string& error) {
  WavSound sound;
  if (!read_wav(file, sound, error)) return false;
  if (sound.rate > 0xFFFF) {
    error = grim::format_text("its sample rate of %u Hz is more than a bank entry can hold (65535)", sound.rate);
    return false;
  }
  std::vector<std::int16_t> before;
  const std::optional<SampleLoop> old_loop = decode_vag(old_data, before);
  if (sound.samples == before && sound.loop == old_loop && sound.rate == entry.header.sampleRate) return true;
  VagEncoding encoded;
  if (!encode_vag(sound.samples, sound.loop, encoded, error)) return false;
  update = {true, std::move(encoded.data), static_cast<std::uint16_t>(sound.rate)};
  return true;
}

int pack_bank(const Options& options, const std::vector<std::uint8_t>& original, Reading& reading,
              grim::Console& console) {
  soundsift::BankLayout layout;
  std::vector<soundsift::BankEntryPlace> entries;
  std::string error;
  if (!soundsift::read_bank_entries(original, layout, entries, error))
    return report(console, options.like, "damaged sound bank: " + error);
  const std::string source = without_trailing_separators(options.files[0]);
  std::vector<grim::ListedEntry> listed;
  if (!grim::list_folder(source, listed, error)) return report(console, options.files[0], error);

  // Entries that share an output name: the file is the last one's, as Soundsift leaves it.
  std::map<std::string, std::size_t> last;
  std::vector<std::string> names(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    names[i] = soundsift::entry_base_name(entries[i].header.name);
    last[names[i]] = i;
  }
  std::vector<soundsift::EntryUpdate> updates(entries.size());
  std::set<std::string> used;
  for (const auto& [name, i] : last) {
    const soundsift::BankEntryPlace& entry = entries[i];
    soundsift::SoundKind kind;
    soundsift::sound_kind_for(entry.header.formatCode, kind);  // known: read_bank_entries checked it
    const auto old_data = std::span<const std::uint8_t>(original).subspan(entry.data_at, entry.header.dataSize);
    const std::string own = name + std::string(soundsift::extension_for(kind));
    const bool has_own = is_regular_below(source, own);
    const bool has_wav = kind == soundsift::SoundKind::Vag && is_regular_below(source, name + ".wav");
    if (has_own && has_wav)
      return report(console, source + "/" + name + ".wav",
                    "both it and " + grim::printable(own) + " are there for one entry; leave one of them");
    if (!has_own && !has_wav) continue;  // the entry keeps its data
    const std::string file_name = has_wav ? name + ".wav" : own;
    used.insert(file_name);
    const std::string path = source + "/" + file_name;
    std::vector<std::uint8_t> bytes;
    if (!read_file(path, bytes, reading)) return report(console, reading.failed, reading.error);
    if (has_wav) {
      if (!update_from_wav(bytes, entry, old_data, updates[i], error)) return report(console, path, error);
    } else if (kind == soundsift::SoundKind::Vag) {
      if (bytes.size() < kVagHeaderBytes || std::memcmp(bytes.data(), "VAGp", 4) != 0)
        return report(console, path, "not a .vag file (it does not begin with a 48-byte \"VAGp\" header)");
      updates[i] = {true, std::vector<std::uint8_t>(bytes.begin() + kVagHeaderBytes, bytes.end()), std::nullopt};
    } else {
      updates[i] = {true, std::move(bytes), std::nullopt};
    }
  }
  for (const auto& entry : listed)
    if (entry.kind == grim::ListedKind::file && used.count(entry.name) == 0)
      warn(console, source + "/" + entry.name, "no entry of the bank takes this file; left out");
  std::vector<std::uint8_t> bank;
  if (!soundsift::rebuild_bank(original, updates, bank, error)) return report(console, options.like, error);
  if (!grim::replace_file(options.output, bank, &reading.read, error)) return report(console, options.output, error);
  return 0;
}

// --- textures

// The image index of a file named as extract names them: NN.png, NN-TAG.png
// (or .tga); false for any other name.
bool image_index_of(const std::string& name, unsigned& index) {
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  if (digits == 0 || digits > 6) return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < digits) return false;
  const std::string extension = name.substr(dot);
  if (extension != ".png" && extension != ".tga" && extension != ".PNG" && extension != ".TGA") return false;
  if (dot != digits && name[digits] != '-') return false;
  index = static_cast<unsigned>(std::stoul(name.substr(0, digits)));
  return true;
}

int pack_texture(const Options& options, std::vector<std::uint8_t> texture, Reading& reading,
                 grim::Console& console) {
  std::vector<TextureImageInfo> images;
  std::string error;
  if (!list_texture_images(texture, images, error)) return report(console, options.like, error);
  for (const auto& image : images)
    if (!image.error.empty()) return report(console, options.like, "damaged texture: " + image.error);

  // Which picture goes into which image.
  std::map<unsigned, std::string> pictures;
  std::vector<grim::ListedEntry> listed;
  const std::string source = without_trailing_separators(options.files[0]);
  if (grim::list_folder(source, listed, error)) {
    for (const auto& entry : listed) {
      unsigned index = 0;
      if (entry.kind != grim::ListedKind::file || !image_index_of(entry.name, index)) {
        warn(console, source + "/" + entry.name, "not named as an image of the texture (NN.png); left out");
        continue;
      }
      if (index >= images.size())
        return report(console, source + "/" + entry.name,
                      grim::format_text("the texture has no image %u (it holds %zu)", index, images.size()));
      if (!pictures.emplace(index, source + "/" + entry.name).second)
        return report(console, source + "/" + entry.name, grim::format_text("a second picture for image %u", index));
    }
  } else if (images.size() == 1) {
    pictures[0] = options.files[0];
  } else {
    return report(console, options.files[0],
                  grim::format_text("the texture holds %zu images: give a folder of NN.png files", images.size()));
  }
  for (const auto& [index, path] : pictures) {
    std::vector<std::uint8_t> bytes;
    if (!read_file(path, bytes, reading)) return report(console, reading.failed, reading.error);
    RgbaPixels pixels;
    if (!read_image(bytes, pixels, error)) return report(console, path, error);
    if (!pack_texture_image(texture, index, pixels, options.nearest, error)) return report(console, path, error);
  }
  if (!grim::replace_file(options.output, texture, &reading.read, error)) return report(console, options.output, error);
  return 0;
}

}  // namespace

int run_pack(const Options& options, grim::Console& console) {
  Reading reading;
  if (options.like.empty()) return pack_archive(options, std::nullopt, reading, console);
  std::vector<std::uint8_t> original;
  if (!read_file(options.like, original, reading)) return report(console, reading.failed, reading.error);
  const FileKind kind = detect_kind(original);
  if (kind == FileKind::unknown) return report(console, options.like, kUnknownKindText);
  if (kind != FileKind::archive && (options.store || options.level != 0))
    return report(console, options.like, "--store and --level are for archives, and this is not one");
  if (kind != FileKind::texture && options.nearest)
    return report(console, options.like, "--nearest is for textures, and this is not one");
  switch (kind) {
    case FileKind::archive: return pack_archive(options, original, reading, console);
    case FileKind::bank: return pack_bank(options, original, reading, console);
    default: return pack_texture(options, std::move(original), reading, console);
  }
}

}  // namespace grimkit
