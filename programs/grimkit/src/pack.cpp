#include "grimkit/pack.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <map>
#include <optional>

#include "platform/input_tree.h"
#include "platform/replace_file.h"
#include "platform/terminal.h"
#include "grimkit/archive_texts.h"
#include "grimkit/entries.h"
#include "grimkit/extract_outputs.h"
#include "grimkit/fault_text.h"
#include "grimkit/image_read.h"
#include "grimkit/pack_write.h"
#include "grimkit/texture_image.h"
#include "grimkit/texture_pack.h"
#include "vag/vag_adpcm.h"
#include "vag/vag_encoder.h"
#include "vag/wav_reader.h"
#include "sdt/bank_writer.h"
#include "sdt/sound_entry.h"
#include "lnk/archive_writer.h"
#include "lnk/archive.h"
#include "lnk/references.h"
#include "refpack/refpack_encode.h"

namespace grimkit {
namespace {

// --- reading the files to pack

std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// One input tree, DIR or the original, and the path that names it in the
// messages: every folder listed and file read goes to the tree by its path
// relative to the root, and a failure names it as the user would.
struct Source {
  grim::InputTree* tree = nullptr;
  std::string root;         // without trailing separators
  std::string failed;       // the path that could not be read
  std::string error;

  std::string shown(std::string_view relative) const {
    return relative.empty() ? root : root + "/" + std::string(relative);
  }
  bool fail(std::string path, std::string text) {
    failed = std::move(path);
    error = std::move(text);
    return false;
  }
  bool list(std::string_view relative, std::vector<grim::ListedEntry>& entries) {
    std::string text;
    return tree->list_folder(relative, entries, text) || fail(shown(relative), std::move(text));
  }
  // `relative` as read_file takes it; `name` is how a failure names it.
  bool read(std::string_view relative, const std::string& name, std::vector<std::uint8_t>& bytes) {
    std::string text;
    return tree->read_file(relative, bytes, text) || fail(name, std::move(text));
  }
  bool read(std::string_view relative, std::vector<std::uint8_t>& bytes) { return read(relative, shown(relative), bytes); }
};

int report(grim::Console& console, const std::string& path, const std::string& message) {
  console.errf("grimkit: %s: %s\n", grim::printable(path).c_str(), message.c_str());
  return 1;
}

// Opens the tree at the user's `path`; false after the message when it will not open.
bool open_source(grim::InputTreeOpener& opener, const std::string& path, Source& source, grim::Console& console) {
  source = Source{};
  source.root = without_trailing_separators(path);
  std::string error;
  source.tree = opener.open(path, error);
  if (source.tree != nullptr) return true;
  report(console, path, error);
  return false;
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

constexpr const char* kNotFollowedText =
    "it is not a regular file or a folder (a link, say), which pack never follows";

// The tree below the folder `relative`: its regular files and real folders
// (the files' bytes too unless only the names are wanted). A link or any
// other object in it ends the pack, so nothing from outside the tree can be
// packed by a link that points there.
bool read_tree(Source& source, const std::string& relative, unsigned depth, lnk::PackFolder& folder,
               bool contents = true) {
  if (depth > lnk::kMaxFolderDepth + 1)
    return source.fail(source.shown(relative),
                       grim::format_text("it lies more than %u levels deep", lnk::kMaxFolderDepth));
  std::vector<grim::ListedEntry> entries;
  if (!source.list(relative, entries)) return false;
  for (const auto& entry : entries) {
    const std::string inner = joined(relative, entry.name);
    switch (entry.kind) {
      case grim::ListedKind::file: {
        lnk::PackFile file{entry.name, {}};
        if (contents && !source.read(inner, file.bytes)) return false;
        folder.files.push_back(std::move(file));
        break;
      }
      case grim::ListedKind::folder: {
        lnk::PackFolder sub;
        sub.name = entry.name;
        if (!read_tree(source, inner, depth + 1, sub, contents)) return false;
        folder.folders.push_back(std::move(sub));
        break;
      }
      case grim::ListedKind::other:
        return source.fail(source.shown(inner), kNotFollowedText);
    }
  }
  return true;
}

// Where pack reads and writes, and what it has read.
struct Seam {
  grim::InputTreeOpener& inputs;
  grim::FileReplacer& output;
};

// The finished file, written over options.output; never over a file read.
int write_output(const Options& options, std::span<const std::uint8_t> bytes, Seam& seam, grim::Console& console) {
  std::string error;
  if (!seam.output.replace(options.output, bytes, &seam.inputs.files_read(), error))
    return report(console, options.output, error);
  return 0;
}

// --- archives

// An original whose compact form would not be the same archive: records
// that overlap names or data (renumbering them would change those), or
// tables shared by so many records that the walk's bound of one entry for
// every 8 bytes is passed once the unreferenced bytes are gone.
constexpr const char* kNotCompactText =
    "a compact archive would not be the same (its records overlap names or data, or its folders share tables "
    "beyond what Unbaler takes in a smaller file); pack without --compact";

lnk::PackEncoder encoder_for(const Options& options) {
  if (options.store) return {};
  const unsigned level = options.level != 0 ? options.level : kDefaultPackLevel;
  return [level](std::span<const std::uint8_t> content, std::vector<std::uint8_t>& stream) {
    refpack::RefpackEncodeFault unused;  // a file the encoder refuses (too large for a stream) is stored
    return refpack::refpack_encode(content, static_cast<int>(level), stream, unused);
  };
}

// A new archive, streamed to the output as the files are read.
int pack_new_archive(const Options& options, Seam& seam, grim::Console& console) {
  lnk::PackFolder tree;
  Source source;
  if (!open_source(seam.inputs, options.files[0], source, console)) return 1;
  if (!read_tree(source, "", 0, tree, false)) return report(console, source.failed, source.error);
  NewArchive job{&tree, {}, encoder_for(options), options.files[0], options.output, &seam.inputs.files_read()};
  job.read = [&source](const std::string& relative, std::vector<std::uint8_t>& bytes, PackWriteFailure& failure) {
    if (source.read(relative, bytes)) return true;
    failure = {source.failed, source.error};
    return false;
  };
  job.progress = grim::standard_error_is_terminal();
  if (job.progress) job.columns = grim::standard_error_columns();
  PackWriteFailure failure;
  if (!write_new_archive(job, seam.output, console, failure)) return report(console, failure.path, failure.text);
  return 0;
}

// `original`: null for a new archive (a pointer, so that the original is never copied).
int pack_archive(const Options& options, std::vector<std::uint8_t>* original, Seam& seam,
                 grim::Console& console) {
  if (!original) return pack_new_archive(options, seam, console);
  // The tree by its names; each file is read when it is compared with the
  // original's entry, and again when it is stored.
  lnk::PackFolder tree;
  Source source;
  if (!open_source(seam.inputs, options.files[0], source, console)) return 1;
  if (!read_tree(source, "", 0, tree, false)) return report(console, source.failed, source.error);
  const FilePaths paths(tree);
  const lnk::PackContent content = [&](const lnk::PackFile& file, std::vector<std::uint8_t>& scratch,
                                       std::span<const std::uint8_t>& bytes) {
    if (!source.read(paths.of(file), scratch)) return false;
    bytes = scratch;
    return true;
  };
  lnk::LikeArchive like;
  lnk::PackFault fault;
  if (!lnk::pack_archive_like(*original, tree, content, encoder_for(options), like, fault))
    return fault.code == lnk::PackFaultCode::content_unavailable
               ? report(console, source.failed, source.error)
               : report(console, options.like, pack_fault_text(fault));
  PackWriteFailure failure;
  if (options.compact) {
    // The edited archive whole, then the original let go of: the compact
    // form is written as it is made.
    std::vector<std::uint8_t> archive;
    lnk::whole_like_archive(*original, like, archive);
    std::vector<std::uint8_t>().swap(*original);
    if (!write_compact_archive(options.output, archive, &seam.inputs.files_read(), seam.output, failure))
      return report(console, failure.path.empty() ? options.like : failure.path,
                    failure.path.empty() ? kNotCompactText : failure.text);
    return 0;
  }
  if (!write_like_archive(options.output, *original, like, &seam.inputs.files_read(), seam.output, failure))
    return report(console, failure.path, failure.text);
  return 0;
}

// A file left out: the same message as a refusal, and the pack goes on.
void warn(grim::Console& console, const std::string& path, const std::string& message) {
  report(console, path, message);
}

// The folders of DIR, each listed once however many entries look into it
// (an entry's name may hold "/").
class Listings {
 public:
  Listings(grim::InputTree& tree, std::vector<grim::ListedEntry> root) : tree_(tree) { listed_[""] = std::move(root); }

  // What `relative` names below the root: a regular file only when every
  // part of the way is a real folder; `other` when a link or another object
  // stands at the name or on the way (`other_at` then names it), which pack
  // never follows.
  enum class Found { absent, file, other };
  Found find(std::string_view relative, std::string& other_at) {
    std::string folder;
    for (;;) {
      const std::size_t slash = relative.find('/');
      const std::string part(relative.substr(0, slash));
      const std::vector<grim::ListedEntry>* entries = part.empty() ? nullptr : of(folder);
      if (entries == nullptr) return Found::absent;
      const auto found = std::find_if(entries->begin(), entries->end(), [&](const auto& e) { return e.name == part; });
      if (found == entries->end()) return Found::absent;
      if (found->kind == grim::ListedKind::other) {
        other_at = joined(folder, part);
        return Found::other;
      }
      if (slash == std::string_view::npos) return found->kind == grim::ListedKind::file ? Found::file : Found::absent;
      if (found->kind != grim::ListedKind::folder) return Found::absent;
      folder = joined(folder, part);
      relative.remove_prefix(slash + 1);
    }
  }

  const std::vector<grim::ListedEntry>& root() { return *listed_[""]; }

 private:
  // The listing of the folder `relative`; null when it cannot be read.
  const std::vector<grim::ListedEntry>* of(const std::string& relative) {
    auto [place, added] = listed_.try_emplace(relative);
    if (added) {
      std::vector<grim::ListedEntry> entries;
      std::string unused;
      if (tree_.list_folder(relative, entries, unused)) place->second = std::move(entries);
    }
    return place->second ? &*place->second : nullptr;
  }

  grim::InputTree& tree_;
  std::map<std::string, std::optional<std::vector<grim::ListedEntry>>> listed_;
};

// --- sound banks

constexpr std::size_t kVagHeaderBytes = sdt::kVagHeaderSize;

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
  if (sound.rate > 0xFFFF) {
    error = grim::format_text("its sample rate of %u Hz is more than a bank entry can hold (65535)", sound.rate);
    return false;
  }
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

// Which file of DIR an entry takes: its own (.vag or .mp2) or, for a VAG
// sound, a WAV; none when neither is there. False, with the failure in
// `source`, for both at once and for a link at either name.
struct EntryFile {
  std::string name;  // relative to DIR; empty when the entry keeps its data
  bool wav = false;
};

bool entry_file(Listings& folders, Source& source, const std::string& base, const std::string& own, bool vag,
                EntryFile& file) {
  using Found = Listings::Found;
  std::string other_at;
  const std::string wav = base + ".wav";
  const Found own_found = folders.find(own, other_at);
  const Found wav_found = vag ? folders.find(wav, other_at) : Found::absent;
  if (own_found == Found::other || wav_found == Found::other)
    return source.fail(source.shown(other_at), kNotFollowedText);
  if (own_found == Found::file && wav_found == Found::file)
    return source.fail(source.shown(wav),
                       "both it and " + grim::printable(own) + " are there for one entry; leave one of them");
  file = {};
  if (own_found == Found::file) file.name = own;
  if (wav_found == Found::file) file = {wav, true};
  return true;
}

// The update an entry's file gives: a WAV encoded anew (unless it holds what
// the entry decodes to), a .vag file's data behind its header, an .mp2 file
// as it is.
bool update_from_file(std::vector<std::uint8_t> bytes, const EntryFile& file, sdt::SoundKind kind,
                      const sdt::BankEntryPlace& entry, std::span<const std::uint8_t> old_data,
                      sdt::EntryUpdate& update, std::string& error) {
  if (file.wav) return update_from_wav(bytes, entry, old_data, update, error);
  if (kind == sdt::SoundKind::Vag) {
    if (bytes.size() < kVagHeaderBytes || std::memcmp(bytes.data(), "VAGp", 4) != 0) {
      error = "not a .vag file (it does not begin with a 48-byte \"VAGp\" header)";
      return false;
    }
    update = {true, std::vector<std::uint8_t>(bytes.begin() + kVagHeaderBytes, bytes.end()), std::nullopt};
  } else {
    update = {true, std::move(bytes), std::nullopt};
  }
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

int pack_bank(const Options& options, const std::vector<std::uint8_t>& original, Seam& seam, grim::Console& console) {
  sdt::BankWalk walk;
  std::string error;
  if (!walk_bank_to_pack(original, walk, error)) return report(console, options.like, "damaged sound bank: " + error);
  const std::vector<sdt::BankEntryPlace>& entries = walk.entries;
  Source source;
  if (!open_source(seam.inputs, options.files[0], source, console)) return 1;
  std::vector<grim::ListedEntry> listed;
  if (!source.tree->list_folder("", listed, error)) return report(console, options.files[0], error);
  Listings folders(*source.tree, std::move(listed));

  std::vector<sdt::EntryUpdate> updates(entries.size());
  std::set<std::string> used;
  for (const auto& [shown, i] : entries_shown(entries)) {
    const auto& [base, kind] = shown;
    const sdt::BankEntryPlace& entry = entries[i];
    const std::string own = sound_output_name(sdt::entry_file_name(entry.header, kind));
    EntryFile file;
    if (!entry_file(folders, source, base, own, kind == sdt::SoundKind::Vag, file))
      return report(console, source.failed, source.error);
    if (file.name.empty()) continue;  // the entry keeps its data
    used.insert(file.name);
    std::vector<std::uint8_t> bytes;
    if (!source.read(file.name, bytes)) return report(console, source.failed, source.error);
    const auto old_data = std::span<const std::uint8_t>(original).subspan(entry.data_at, entry.header.dataSize);
    if (!update_from_file(std::move(bytes), file, kind, entry, old_data, updates[i], error))
      return report(console, source.shown(file.name), error);
  }
  for (const auto& entry : folders.root())
    if (entry.kind == grim::ListedKind::file && used.count(entry.name) == 0)
      warn(console, source.shown(entry.name), "no entry of the bank takes this file; left out");
  if (used.empty())
    return report(console, options.files[0], "nothing found to pack: no file in it is named as a sound of the bank");
  std::vector<std::uint8_t> bank;
  sdt::RebuildFault fault;
  if (!sdt::rebuild_bank(original, updates, bank, fault))
    return report(console, options.like, rebuild_fault_text(fault, walk));
  return write_output(options, bank, seam, console);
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
    std::copy(tag.begin(), tag.end(), stored.begin());
    if (safe_tag(stored) != tag) return false;
  }
  index = static_cast<unsigned>(std::stoul(name.substr(0, digits)));
  return true;
}

int pack_texture(const Options& options, std::vector<std::uint8_t> texture, Seam& seam, grim::Console& console) {
  std::vector<TextureImageInfo> images;
  std::string error;
  if (!list_texture_images(texture, images, error)) return report(console, options.like, error);
  for (const auto& image : images)
    if (!image.error.empty()) return report(console, options.like, "damaged texture: " + image.error);

  // Which picture goes into which image: the file relative to DIR ("" for
  // DIR itself), and the path that names it.
  struct Picture {
    std::string relative;
    std::string path;
  };
  std::map<unsigned, Picture> pictures;
  Source source;
  if (!open_source(seam.inputs, options.files[0], source, console)) return 1;
  std::vector<grim::ListedEntry> listed;
  if (source.tree->list_folder("", listed, error)) {
    for (const auto& entry : listed) {
      const std::string path = source.shown(entry.name);
      unsigned index = 0;
      if (entry.kind != grim::ListedKind::file || !image_index_of(entry.name, index)) {
        warn(console, path, "not named as an image of the texture (NN.png); left out");
        continue;
      }
      if (index >= images.size())
        return report(console, path,
                      grim::format_text("the texture has no image %u (it holds %zu)", index, images.size()));
      if (!pictures.emplace(index, Picture{entry.name, path}).second)
        return report(console, path, grim::format_text("a second picture for image %u", index));
    }
    if (pictures.empty())
      return report(console, options.files[0],
                    "nothing found to pack: no picture in it is named as an image of the texture (NN.png)");
  } else if (images.size() == 1) {
    pictures[0] = {"", options.files[0]};
  } else {
    return report(console, options.files[0],
                  grim::format_text("the texture holds %zu images: give a folder of NN.png files", images.size()));
  }
  for (const auto& [index, picture] : pictures) {
    std::vector<std::uint8_t> bytes;
    if (!source.read(picture.relative, picture.path, bytes)) return report(console, source.failed, source.error);
    RgbaPixels pixels;
    const PictureTarget target{index, images[index].width, images[index].height};
    if (!read_image(bytes, target, pixels, error)) return report(console, picture.path, error);
    if (!pack_texture_image(texture, index, pixels, options.nearest, error))
      return report(console, picture.path, error);
  }
  return write_output(options, texture, seam, console);
}

}  // namespace

int pack_with(const Options& options, grim::InputTreeOpener& inputs, grim::FileReplacer& output,
              grim::Console& console) {
  Seam seam{inputs, output};
  if (options.like.empty()) return pack_archive(options, nullptr, seam, console);
  std::vector<std::uint8_t> original;
  {
    Source like;
    if (!open_source(inputs, options.like, like, console)) return 1;
    if (!like.read("", options.like, original)) return report(console, like.failed, like.error);
  }
  const FileKind kind = detect_kind(original);
  if (kind == FileKind::unknown) return report(console, options.like, kUnknownKindText);
  // Options the original's kind does not take: a wrong command line.
  const std::string like = grim::printable(options.like);
  if (kind != FileKind::archive && (options.store || options.level != 0))
    return usage_error(console, like + ": --store and --level are for archives, and this is not one");
  if (kind != FileKind::archive && options.compact)
    return usage_error(console, like + ": --compact is for archives, and this is not one");
  if (kind != FileKind::texture && options.nearest)
    return usage_error(console, like + ": --nearest is for textures, and this is not one");
  switch (kind) {
    case FileKind::archive: return pack_archive(options, &original, seam, console);
    case FileKind::bank: return pack_bank(options, original, seam, console);
    default: return pack_texture(options, std::move(original), seam, console);
  }
}

int run_pack(const Options& options, grim::Console& console) {
  grim::DiskInputTreeOpener inputs;
  grim::DiskFileReplacer output;
  return pack_with(options, inputs, output, console);
}

}  // namespace grimkit
