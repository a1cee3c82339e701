#include "grimkit/pack.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/input_tree.h"
#include "platform/replace_file.h"
#include "platform/terminal.h"
#include "grimkit/archive_texts.h"
#include "grimkit/entries.h"
#include "grimkit/deep_pack.h"
#include "grimkit/pack_rebuild.h"
#include "grimkit/pack_write.h"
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

// The tree below the folder `relative`: its regular files and real folders
// by their names, the bytes left to be read when needed. A link or any
// other object in it ends the pack, so nothing from outside the tree can be
// packed by a link that points there.
bool read_tree(Source& source, const std::string& relative, unsigned depth, lnk::PackFolder& folder) {
  if (depth > lnk::kMaxFolderDepth + 1)
    return source.fail(source.shown(relative),
                       grim::format_text("it lies more than %u levels deep", lnk::kMaxFolderDepth));
  std::vector<grim::ListedEntry> entries;
  if (!source.list(relative, entries)) return false;
  for (const auto& entry : entries) {
    const std::string inner = joined(relative, entry.name);
    switch (entry.kind) {
      case grim::ListedKind::file: {
        folder.files.push_back({entry.name, {}});
        break;
      }
      case grim::ListedKind::folder: {
        lnk::PackFolder sub;
        sub.name = entry.name;
        if (!read_tree(source, inner, depth + 1, sub)) return false;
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

// The messages of a rebuild, in order; 1 when it failed.
int report_notes(grim::Console& console, const PackNotes& notes) {
  for (const auto& line : notes.lines) report(console, line.path, line.text);
  return notes.failed ? 1 : 0;
}


// An original whose compact form would not be the same archive: records
// that overlap names or data (renumbering them would change those), or
// tables shared by so many records that the walk's bound of one entry for
// every 8 bytes is passed once the unreferenced bytes are gone.
constexpr const char* kNotCompactText =
    "a compact archive would not be the same (its records overlap names or data, or its folders share tables "
    "beyond what Unbaler takes in a smaller file); pack without --compact";

// An original that was not the same when --compact read it again.
constexpr const char* kChangedWhileReadText = "it changed while pack read it; pack again";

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
  if (!read_tree(source, "", 0, tree)) return report(console, source.failed, source.error);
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

// The original's bytes into `bytes` (whose room it keeps); false after the message.
bool read_original(const std::string& path, Seam& seam, std::vector<std::uint8_t>& bytes, grim::Console& console) {
  Source like;
  if (!open_source(seam.inputs, path, like, console)) return false;
  if (like.read("", path, bytes)) return true;
  report(console, like.failed, like.error);
  return false;
}

// A quick digest of `bytes`, to tell a file read twice from one that changed between the reads.
std::uint64_t digest(std::span<const std::uint8_t> bytes) {
  // Eight lanes, each word folded in by xor and an odd multiplier: both
  // undo, so a word that differs leaves its lane different.
  constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15u;
  std::uint64_t lanes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::size_t at = 0;
  for (; at + 64 <= bytes.size(); at += 64)
    for (std::size_t k = 0; k < 8; ++k) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + at + 8 * k, 8);
      lanes[k] = (lanes[k] ^ word) * kOdd;
    }
  std::uint64_t sum = bytes.size();
  for (; at < bytes.size(); ++at) sum = (sum ^ bytes[at]) * kOdd;
  for (const std::uint64_t lane : lanes) sum = ((sum ^ lane) * kOdd) ^ (sum >> 31);
  return sum;
}

// The edited archive whole, for --compact: made in the original's own bytes
// (the patches written over them, the tail behind), so that it is never
// held twice. A buffer that grew to take the tail would hold the old and the
// new at once, so with a tail the original is read again into one with room
// for it, and must be what was read first; false after the message.
bool edited_archive(const std::string& path, std::vector<std::uint8_t>& original, lnk::LikeArchive& like, Seam& seam,
                    std::vector<std::uint8_t>& archive, grim::Console& console) {
  if (like.tail.empty()) {
    archive = std::move(original);
  } else {
    const std::size_t size = original.size();
    const std::uint64_t first = digest(original);
    std::vector<std::uint8_t>().swap(original);
    archive.reserve(size + like.tail.size());
    if (!read_original(path, seam, archive, console)) return false;
    if (archive.size() != size || digest(archive) != first) {
      report(console, path, kChangedWhileReadText);
      return false;
    }
  }
  lnk::PatchedOriginal(like.patches).apply(0, archive);
  archive.insert(archive.end(), like.tail.begin(), like.tail.end());
  std::vector<std::uint8_t>().swap(like.tail);
  return true;
}

// `original`: null for a new archive (a pointer, so that the original is never copied).
int pack_archive(const Options& options, std::vector<std::uint8_t>* original, Seam& seam,
                 grim::Console& console) {
  if (!original) return pack_new_archive(options, seam, console);
  // The tree by its names; each file is read when it is compared with the
  // original's entry, and again when it is stored. With --deep the converted
  // forms are read as they are rebuilt into their entries, which take the
  // forms' place in the tree holding their bytes.
  lnk::PackFolder tree;
  Source source;
  if (!open_source(seam.inputs, options.files[0], source, console)) return 1;
  if (!read_tree(source, "", 0, tree)) return report(console, source.failed, source.error);
  std::mutex reading;  // the rebuilds read on several threads
  DeepSettings settings{options.like, source.root, options.nearest, options.jobs, {}};
  settings.read = [&](const std::string& relative, std::vector<std::uint8_t>& bytes, std::string& error) {
    const std::lock_guard lock(reading);
    return source.tree->read_file(relative, bytes, error);
  };
  PackNotes notes;
  KeptEntries kept;
  if (options.deep)
    rebuild_deep_entries(*original, tree, settings, kept, notes);
  else
    check_no_converted_forms(*original, tree, settings, notes);
  if (report_notes(console, notes) != 0) return 1;
  const FilePaths paths(tree);
  // A rebuilt entry is never empty (a texture's or bank's header), and the
  // tree's other files hold no bytes.
  const lnk::PackContent content = [&](const lnk::PackFile& file, std::vector<std::uint8_t>& scratch,
                                       std::span<const std::uint8_t>& bytes) {
    if (const auto found = kept.find(&file); found != kept.end()) {
      std::string error;  // it unpacked when it was rebuilt
      if (!unpack_archive_entry(found->second, scratch, error)) return source.fail(options.like, error);
      bytes = scratch;
      return true;
    }
    if (!file.bytes.empty()) {
      bytes = file.bytes;
      return true;
    }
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
    std::vector<std::uint8_t> archive;
    if (!edited_archive(options.like, *original, like, seam, archive, console)) return 1;
    if (!write_compact_archive(options.output, archive, &seam.inputs.files_read(), seam.output, failure))
      return report(console, failure.path.empty() ? options.like : failure.path,
                    failure.path.empty() ? kNotCompactText : failure.text);
    return 0;
  }
  if (!write_like_archive(options.output, *original, like, &seam.inputs.files_read(), seam.output, failure))
    return report(console, failure.path, failure.text);
  return 0;
}

// DIR as a bank or texture is rebuilt from it: opened when first asked,
// its folders each listed once however many entries look into it (an
// entry's name may hold "/").
class TreeFiles final : public RebuildFiles {
 public:
  TreeFiles(grim::InputTreeOpener& opener, const std::string& path) : opener_(opener), path_(path) {}

  Found find(std::string_view relative, std::string& other_at) override {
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
  Root root_entries(std::vector<grim::ListedEntry>& entries, std::string& error) override {
    if (!open(error)) return Root::failed;
    if (!source_.tree->list_folder("", entries, error)) return Root::file;
    listed_[""] = entries;
    return Root::folder;
  }
  bool read(std::string_view relative, std::vector<std::uint8_t>& bytes, std::string& error) override {
    if (!open(error)) return false;
    return source_.tree->read_file(relative, bytes, error);
  }
  // DIR itself as the user gave it.
  std::string shown(std::string_view relative) const override {
    return relative.empty() ? path_ : source_.shown(relative);
  }

 private:
  bool open(std::string& error) {
    if (source_.tree == nullptr && open_error_.empty()) {
      source_.root = without_trailing_separators(path_);
      source_.tree = opener_.open(path_, open_error_);
    }
    error = open_error_;
    return source_.tree != nullptr;
  }
  // The listing of the folder `relative`; null when it cannot be read.
  const std::vector<grim::ListedEntry>* of(const std::string& relative) {
    auto [place, added] = listed_.try_emplace(relative);
    if (added) {
      std::vector<grim::ListedEntry> entries;
      std::string unused;
      if (open(unused) && source_.tree->list_folder(relative, entries, unused)) place->second = std::move(entries);
    }
    return place->second ? &*place->second : nullptr;
  }

  grim::InputTreeOpener& opener_;
  const std::string path_;
  Source source_;
  std::string open_error_;
  std::map<std::string, std::optional<std::vector<grim::ListedEntry>>> listed_;
};

int pack_bank(const Options& options, const std::vector<std::uint8_t>& original, Seam& seam, grim::Console& console) {
  TreeFiles files(seam.inputs, options.files[0]);
  std::vector<std::uint8_t> bank;
  PackNotes notes;
  rebuild_bank_from(original, options.like, files, false, bank, notes);
  if (report_notes(console, notes) != 0) return 1;
  return write_output(options, bank, seam, console);
}

int pack_texture(const Options& options, std::vector<std::uint8_t> texture, Seam& seam, grim::Console& console) {
  TreeFiles files(seam.inputs, options.files[0]);
  PackNotes notes;
  rebuild_texture_from(texture, options.like, files, options.nearest, notes);
  if (report_notes(console, notes) != 0) return 1;
  return write_output(options, texture, seam, console);
}

}  // namespace

int pack_with(const Options& options, grim::InputTreeOpener& inputs, grim::FileReplacer& output,
              grim::Console& console) {
  Seam seam{inputs, output};
  if (options.like.empty()) return pack_archive(options, nullptr, seam, console);
  std::vector<std::uint8_t> original;
  if (!read_original(options.like, seam, original, console)) return 1;
  const FileKind kind = detect_kind(original);
  if (kind == FileKind::unknown) return report(console, options.like, kUnknownKindText);
  // Options the original's kind does not take: a wrong command line.
  const std::string like = grim::printable(options.like);
  if (kind != FileKind::archive && (options.store || options.level != 0))
    return usage_error(console, like + ": --store and --level are for archives, and this is not one");
  if (kind != FileKind::archive && options.deep)
    return usage_error(console, like + ": --deep is for archives, and this is not one");
  if (kind != FileKind::archive && options.compact)
    return usage_error(console, like + ": --compact is for archives, and this is not one");
  if (kind != FileKind::texture && !(kind == FileKind::archive && options.deep) && options.nearest)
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
