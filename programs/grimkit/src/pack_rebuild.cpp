#include "grimkit/pack_rebuild.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "bytes/byte_fields.h"
#include "bytes/text.h"
#include "grimkit/entries.h"
#include "grimkit/extract_outputs.h"
#include "grimkit/fault_text.h"
#include "grimkit/image_read.h"
#include "grimkit/texture_image.h"
#include "grimkit/texture_pack.h"
#include "sdt/bank_writer.h"
#include "sdt/sound_entry.h"
#include "vag/vag_adpcm.h"
#include "vag/vag_encoder.h"
#include "vag/wav_reader.h"

namespace grimkit {
namespace {

// --- sound banks

constexpr std::size_t kVagHeaderBytes = sdt::kVagHeaderSize;

constexpr std::size_t kVagRateField = 0x10;  // u32, big-endian

// A sound's rate as a bank entry holds it (16 bits); false past that.
bool entry_rate(std::uint32_t rate, std::string& error) {
  if (rate <= 0xFFFF) return true;
  error = grim::format_text("its sample rate of %u Hz is more than a bank entry can hold (65535)", rate);
  return false;
}

// The new data of one VAG entry from a WAV file: the original's data when the
// WAV holds exactly what it decodes to, so an unchanged extraction changes
// nothing.
bool update_from_wav(const std::vector<std::uint8_t>& file, const sdt::BankEntryPlace& entry,
                     std::span<const std::uint8_t> old_data, sdt::EntryUpdate& update, std::string& error) {
  vag::WavSound sound;
  if (vag::WavFault fault; !vag::read_wav(file, sound, fault)) {
    error = fault_text(fault);
    return false;
  }
  if (!entry_rate(sound.rate, error)) return false;
  std::vector<std::int16_t> before;
  const std::optional<vag::SampleLoop> old_loop = vag::decode_vag(old_data, before);
  if (sound.samples == before && sound.loop == old_loop && sound.rate == entry.header.sampleRate) return true;
  vag::VagEncoding encoded;
  if (vag::EncodeFault fault; !vag::encode_vag(sound.samples, sound.loop, encoded, fault)) {
    error = fault_text(fault);
    return false;
  }
  update = {true, std::move(encoded.data), static_cast<std::uint16_t>(sound.rate)};
  return true;
}

// Which file an entry takes: its own (.vag or .mp2) or, for a VAG sound, a
// WAV; none when neither is there. False, with the refusal, for both at once
// and for a link at either name.
struct EntryFile {
  std::string name;  // relative to the root; empty when the entry keeps its data
  bool wav = false;
};

bool entry_file(RebuildFiles& files, const std::string& base, const std::string& own, bool vag, EntryFile& file,
                PackNotes& notes) {
  using Found = RebuildFiles::Found;
  std::string other_at;
  const std::string wav = base + ".wav";
  const Found own_found = files.find(own, other_at);
  const Found wav_found = vag ? files.find(wav, other_at) : Found::absent;
  if (own_found == Found::other || wav_found == Found::other)
    return notes.fail(files.shown(other_at), kNotFollowedText);
  if (own_found == Found::file && wav_found == Found::file)
    return notes.fail(files.shown(wav),
                      "both it and " + grim::printable(own) + " are there for one entry; leave one of them");
  file = {};
  if (own_found == Found::file) file.name = own;
  if (wav_found == Found::file) file = {wav, true};
  return true;
}

// The update an entry's file gives: a WAV encoded anew (unless it holds what
// the entry decodes to), a .vag file's data behind its header with the rate
// its header gives (0, which no sound plays at, keeps the entry's), an .mp2
// file as it is; data and rate equal to the entry's own are no update.
bool update_from_file(std::vector<std::uint8_t> bytes, const EntryFile& file, sdt::SoundKind kind,
                      const sdt::BankEntryPlace& entry, std::span<const std::uint8_t> old_data,
                      sdt::EntryUpdate& update, std::string& error) {
  if (file.wav) return update_from_wav(bytes, entry, old_data, update, error);
  std::size_t skip = 0;
  std::optional<std::uint16_t> rate;
  if (kind == sdt::SoundKind::Vag) {
    if (bytes.size() < kVagHeaderBytes || std::memcmp(bytes.data(), "VAGp", 4) != 0) {
      error = "not a .vag file (it does not begin with a 48-byte \"VAGp\" header)";
      return false;
    }
    skip = kVagHeaderBytes;
    const std::uint32_t header_rate = grim::load_be32(bytes, kVagRateField);
    if (!entry_rate(header_rate, error)) return false;
    if (header_rate != 0 && header_rate != entry.header.sampleRate) rate = static_cast<std::uint16_t>(header_rate);
  }
  const auto data = std::span<const std::uint8_t>(bytes).subspan(skip);
  if (std::ranges::equal(data, old_data) && !rate) return true;
  update = {true, std::vector<std::uint8_t>(data.begin(), data.end()), rate};
  return true;
}

// The entry whose file extraction leaves under each output name: of entries
// with one base name and one kind the last (Soundsift writes them all to one
// file, the last one's data staying), while the same base name as a VAG and
// as an MP2 sound gives two files.
std::map<std::pair<std::string, sdt::SoundKind>, std::size_t> entries_shown(
    const std::vector<sdt::BankEntryPlace>& entries) {
  std::map<std::pair<std::string, sdt::SoundKind>, std::size_t> shown;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    sdt::SoundKind kind{};
    sdt::sound_kind_for(entries[i].header.formatCode, kind);  // known: the walk checked it
    shown[{sound_output_name(sdt::entry_base_name(entries[i].header.name)), kind}] = i;
  }
  return shown;
}

// One update per entry from the files; `used` gets the files taken.
bool bank_updates(std::span<const std::uint8_t> original, const sdt::BankWalk& walk, RebuildFiles& files,
                  std::vector<sdt::EntryUpdate>& updates, std::set<std::string>& used, PackNotes& notes) {
  const std::vector<sdt::BankEntryPlace>& entries = walk.entries;
  updates.assign(entries.size(), {});
  for (const auto& [shown, i] : entries_shown(entries)) {
    const auto& [base, kind] = shown;
    const sdt::BankEntryPlace& entry = entries[i];
    const std::string own = sound_output_name(sdt::entry_file_name(entry.header, kind));
    EntryFile file;
    if (!entry_file(files, base, own, kind == sdt::SoundKind::Vag, file, notes)) return false;
    if (file.name.empty()) continue;  // the entry keeps its data
    used.insert(file.name);
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!files.read(file.name, bytes, error)) return notes.fail(files.shown(file.name), error);
    const auto old_data = original.subspan(entry.data_at, entry.header.dataSize);
    if (!update_from_file(std::move(bytes), file, kind, entry, old_data, updates[i], error))
      return notes.fail(files.shown(file.name), error);
  }
  return true;
}

// --- textures

// The image index of a file named as extract names them: NN.png or
// NN-TAG.png (or .tga), TAG being an image tag as extract writes it (one to
// four letters, digits, "_", "-" or "."); false for any other name, so that
// "00 (old).png" or "00-a copy.png" beside "00.png" is never image 0.
bool image_index_of(const std::string& name, unsigned& index) {
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  if (digits == 0 || digits > 6) return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < digits) return false;
  const std::string extension = name.substr(dot);
  if (extension != ".png" && extension != ".tga" && extension != ".PNG" && extension != ".TGA") return false;
  if (dot != digits) {
    const std::string tag = name.substr(digits + 1, dot - digits - 1);
    if (name[digits] != '-' || tag.empty() || tag.size() > 4) return false;
    std::array<std::uint8_t, 4> stored{};
    for (std::size_t k = 0; k < tag.size() && k < stored.size(); ++k) stored[k] = static_cast<std::uint8_t>(tag[k]);
    if (safe_tag(stored) != tag) return false;
  }
  index = static_cast<unsigned>(std::stoul(name.substr(0, digits)));
  return true;
}

// Which picture goes into which image: the file relative to the root ("" for
// the root itself).
using Pictures = std::map<unsigned, std::string>;

bool find_pictures(RebuildFiles& files, std::size_t count, Pictures& pictures, PackNotes& notes) {
  std::vector<grim::ListedEntry> listed;
  std::string error;
  const RebuildFiles::Root root = files.root_entries(listed, error);
  if (root == RebuildFiles::Root::failed) return notes.fail(files.shown(""), error);
  if (root == RebuildFiles::Root::file) {
    if (count == 1) {
      pictures[0] = "";
      return true;
    }
    return notes.fail(files.shown(""),
                      grim::format_text("the texture holds %zu images: give a folder of NN.png files", count));
  }
  for (const auto& entry : listed) {
    const std::string path = files.shown(entry.name);
    unsigned index = 0;
    if (entry.kind != grim::ListedKind::file || !image_index_of(entry.name, index)) {
      notes.warn(path, "not named as an image of the texture (NN.png); left out");
      continue;
    }
    if (index >= count)
      return notes.fail(path, grim::format_text("the texture has no image %u (it holds %zu)", index, count));
    if (!pictures.emplace(index, entry.name).second)
      return notes.fail(path, grim::format_text("a second picture for image %u", index));
  }
  if (pictures.empty())
    return notes.fail(files.shown(""),
                      "nothing found to pack: no picture in it is named as an image of the texture (NN.png)");
  return true;
}

}  // namespace

bool rebuild_bank_from(std::span<const std::uint8_t> original, const std::string& shown, RebuildFiles& files,
                       bool allow_empty, std::vector<std::uint8_t>& bank, PackNotes& notes) {
  sdt::BankWalk walk;
  std::string error;
  if (!walk_bank_to_pack(original, walk, error)) return notes.fail(shown, "damaged sound bank: " + error);
  std::vector<grim::ListedEntry> root;
  if (files.root_entries(root, error) != RebuildFiles::Root::folder) return notes.fail(files.shown(""), error);
  std::vector<sdt::EntryUpdate> updates;
  std::set<std::string> used;
  if (!bank_updates(original, walk, files, updates, used, notes)) return false;
  for (const auto& entry : root)
    if (entry.kind == grim::ListedKind::file && used.count(entry.name) == 0)
      notes.warn(files.shown(entry.name), "no entry of the bank takes this file; left out");
  if (used.empty() && !(allow_empty && walk.entries.empty()))
    return notes.fail(files.shown(""), "nothing found to pack: no file in it is named as a sound of the bank");
  sdt::RebuildFault fault;
  if (!sdt::rebuild_bank(original, updates, bank, fault)) return notes.fail(shown, rebuild_fault_text(fault, walk));
  return true;
}

bool rebuild_texture_from(std::vector<std::uint8_t>& texture, const std::string& shown, RebuildFiles& files,
                          bool nearest, PackNotes& notes) {
  std::vector<TextureImageInfo> images;
  std::string error;
  if (!list_texture_images(texture, images, error)) return notes.fail(shown, error);
  for (const auto& image : images)
    if (!image.error.empty()) return notes.fail(shown, "damaged texture: " + image.error);
  Pictures pictures;
  if (!find_pictures(files, images.size(), pictures, notes)) return false;
  for (const auto& [index, relative] : pictures) {
    const std::string path = files.shown(relative);
    std::vector<std::uint8_t> bytes;
    if (!files.read(relative, bytes, error)) return notes.fail(path, error);
    RgbaPixels pixels;
    const PictureTarget target{index, images[index].width, images[index].height};
    if (!read_image(bytes, target, pixels, error)) return notes.fail(path, error);
    if (!pack_texture_image(texture, index, pixels, nearest, error)) return notes.fail(path, error);
  }
  return true;
}

}  // namespace grimkit
