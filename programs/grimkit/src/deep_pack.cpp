#include "grimkit/deep_pack.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bytes/text.h"
#include "grimkit/entries.h"
#include "grimkit/extract_outputs.h"
#include "grimkit/jobs.h"
#include "grimkit/texture_image.h"

namespace grimkit {
namespace {

std::string joined(std::string_view folder, std::string_view name) {
  return folder.empty() ? std::string(name) : std::string(folder) + "/" + std::string(name);
}

// --- the tree read from DIR

template <typename Folder>
Folder* subfolder(Folder& folder, std::string_view name) {
  for (auto& sub : folder.folders)
    if (sub.name == name) return &sub;
  return nullptr;
}

const lnk::PackFile* file_in(const lnk::PackFolder& folder, std::string_view name) {
  for (const auto& file : folder.files)
    if (file.name == name) return &file;
  return nullptr;
}

// The folder at `path` ("" the root, "a/b"), or null.
template <typename Folder>
Folder* folder_at(Folder& root, std::string_view path) {
  Folder* folder = &root;
  while (folder != nullptr && !path.empty()) {
    const std::size_t slash = path.find('/');
    folder = subfolder(*folder, path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return folder;
}

// A folder of the tree, or one file of it, as a texture or bank is rebuilt
// from it: the names from the tree, the bytes read from DIR when asked for.
// The tree holds no links: reading it refused them.
class HeldFiles final : public RebuildFiles {
 public:
  HeldFiles(const lnk::PackFolder* folder, const lnk::PackFile* file, std::string at, std::string shown,
            const DeepSettings& settings)
      : folder_(folder), file_(file), at_(std::move(at)), shown_(std::move(shown)), settings_(settings) {}

  Found find(std::string_view relative, std::string&) override {
    if (folder_ == nullptr) return Found::absent;
    return held(relative) != nullptr ? Found::file : Found::absent;
  }
  Root root_entries(std::vector<grim::ListedEntry>& entries, std::string& error) override {
    if (folder_ == nullptr) {
      error = "it is a file";
      return Root::file;
    }
    entries.clear();
    for (const auto& file : folder_->files) entries.push_back({file.name, grim::ListedKind::file});
    for (const auto& sub : folder_->folders) entries.push_back({sub.name, grim::ListedKind::folder});
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return Root::folder;
  }
  bool read(std::string_view relative, std::vector<std::uint8_t>& bytes, std::string& error) override {
    const lnk::PackFile* file = folder_ != nullptr ? held(relative) : relative.empty() ? file_ : nullptr;
    if (file == nullptr) {
      error = "no such file";
      return false;
    }
    return settings_.read(folder_ != nullptr ? joined(at_, relative) : at_, bytes, error);
  }
  std::string shown(std::string_view relative) const override {
    return relative.empty() ? shown_ : shown_ + "/" + std::string(relative);
  }

 private:
  // The file at `relative` in the folder, or null.
  const lnk::PackFile* held(std::string_view relative) const {
    const std::size_t slash = relative.rfind('/');
    const lnk::PackFolder* folder =
        slash == std::string_view::npos ? folder_ : folder_at(*folder_, relative.substr(0, slash));
    return folder == nullptr ? nullptr : file_in(*folder, relative.substr(slash + 1));
  }

  const lnk::PackFolder* folder_;
  const lnk::PackFile* file_;
  std::string at_;  // the folder's or file's path in DIR
  std::string shown_;
  const DeepSettings& settings_;
};

// --- the original's entries and the forms that may stand for them

// One file entry of the original (the last of its path, whose bytes extract
// leaves) and what the tree holds where its forms would be.
struct Candidate {
  const ArchiveEntry* entry = nullptr;
  std::string folder;  // of the entry, "" for the root
  std::string name;    // the entry's own name
  std::string stem;    // folder/name without its extension
  bool raw = false;    // the tree holds the entry itself
  bool png = false;    // ... stem.png, stem.tga, the folder stem
  bool tga = false;
  bool dir = false;
};

// The form found for one candidate, and what rebuilding it gave.
struct Result {
  std::string form;  // the converted form's path in the tree; empty: none
  bool form_is_folder = false;
  std::vector<std::uint8_t> bytes;  // the entry rebuilt, unless it is
  bool unchanged = false;           // ... the original entry's content
  PackNotes notes;
};

// Of a texture or bank entry's candidate, the form extract gives it, or
// false when the tree holds none. A texture of one image is a picture,
// stem.png or stem.tga (both: refused with `refuse_both`, else the PNG); one
// of several images, and a bank, the folder stem.
bool form_of(const Candidate& candidate, FileKind kind, std::size_t images, const DeepSettings& settings,
             bool refuse_both, Result& result) {
  if (kind == FileKind::texture && images == 1) {
    if (candidate.png && candidate.tga && refuse_both)
      return result.notes.fail(settings.root + "/" + candidate.stem + ".tga",
                                "both it and " + grim::printable(candidate.stem) +
                                    ".png are there for one entry; leave one of them");
    if (!candidate.png && !candidate.tga) return false;
    result.form = candidate.stem + (candidate.png ? ".png" : ".tga");
    return true;
  }
  if (!candidate.dir) return false;
  result.form = candidate.stem;
  result.form_is_folder = true;
  return true;
}

const char* kind_words(FileKind kind) { return kind == FileKind::texture ? "texture" : "sound bank"; }

// What one candidate is: decoded, told apart by its content, and with
// `rebuild` made again from its form.
Result examine(const Candidate& candidate, const lnk::PackFolder& tree, const DeepSettings& settings,
               bool rebuild) {
  Result result;
  std::vector<std::uint8_t> content;
  std::string error;
  // A damaged entry is the writer's to refuse, as pack --like refuses it.
  if (!unpack_archive_entry(*candidate.entry, content, error)) return result;
  const FileKind kind = detect_kind(content);
  if (kind != FileKind::texture && kind != FileKind::bank) return result;
  std::vector<TextureImageInfo> images;
  if (kind == FileKind::texture) list_texture_images(content, images, error);
  if (!form_of(candidate, kind, images.empty() ? 1 : images.size(), settings, rebuild, result)) return result;
  const std::string entry = grim::printable(candidate.entry->path);
  const std::string form = settings.root + "/" + result.form;
  if (!rebuild) {
    if (!candidate.raw)
      result.notes.fail(form, grim::format_text("it stands for the %s %s of %s, which the folder lacks; add --deep "
                                                "to pack it back into that entry",
                                                kind_words(kind), entry.c_str(), grim::printable(settings.original).c_str()));
    return result;
  }
  if (candidate.raw) {
    result.notes.fail(form, "both it and " + entry + " are there for one entry; leave one of them");
    return result;
  }
  const lnk::PackFolder* folder = folder_at(tree, candidate.folder);
  const std::string leaf = result.form.substr(result.form.rfind('/') + 1);
  HeldFiles files(result.form_is_folder ? subfolder(*folder, leaf) : nullptr,
                  result.form_is_folder ? nullptr : file_in(*folder, leaf), result.form, form, settings);
  const std::string shown = settings.original + ": " + candidate.entry->path;
  if (kind == FileKind::texture) {
    result.bytes = content;
    rebuild_texture_from(result.bytes, shown, files, settings.nearest, result.notes);
  } else {
    rebuild_bank_from(content, shown, files, true, result.bytes, result.notes);
  }
  if (result.bytes == content) {
    result.unchanged = true;
    std::vector<std::uint8_t>().swap(result.bytes);
  }
  return result;
}

// The names in one folder of the tree, so that looking up the forms of
// many entries of one large folder stays quick.
struct FolderNames {
  std::unordered_map<std::string_view, const lnk::PackFile*> files;
  std::unordered_set<std::string_view> folders;

  const lnk::PackFile* file(const std::string& name) const {
    const auto found = files.find(name);
    return found == files.end() ? nullptr : found->second;
  }
};

class FolderIndex {
 public:
  const FolderNames& of(const lnk::PackFolder& folder) {
    auto [place, added] = names_.try_emplace(&folder);
    if (added) {
      for (const auto& file : folder.files) place->second.files.emplace(file.name, &file);
      for (const auto& sub : folder.folders) place->second.folders.emplace(sub.name);
    }
    return place->second;
  }

 private:
  std::unordered_map<const lnk::PackFolder*, FolderNames> names_;
};

// Every file entry of the original that some form in the tree may stand
// for, in the original's order; `paths` gets every path of the original
// (folders without their "/"). False when the original does not list (the
// writer refuses it then, with its reason), or with the failure in `notes`
// when a file named as an entry's own picture cannot be read.
bool find_candidates(const std::vector<ArchiveEntry>& entries, const lnk::PackFolder& tree, bool with_raw,
                     const DeepSettings& settings, std::vector<Candidate>& candidates, std::set<std::string>& paths,
                     PackNotes& notes) {
  std::unordered_map<std::string_view, std::size_t> last;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].error.empty()) return false;
    last[entries[i].path] = i;
    std::string_view path = entries[i].path;
    if (entries[i].folder) path.remove_suffix(1);
    paths.emplace(path);
  }
  FolderIndex index;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ArchiveEntry& entry = entries[i];
    if (entry.folder || last[entry.path] != i) continue;
    Candidate candidate;
    candidate.entry = &entry;
    const std::size_t slash = entry.path.rfind('/');
    candidate.folder = slash == std::string::npos ? "" : entry.path.substr(0, slash);
    candidate.name = entry.path.substr(slash + 1);
    const lnk::PackFolder* folder = folder_at(tree, candidate.folder);
    if (folder == nullptr) continue;
    const FolderNames& names = index.of(*folder);
    const std::string stem = output_stem(candidate.name);
    candidate.stem = joined(candidate.folder, stem);
    const lnk::PackFile* raw = names.file(candidate.name);
    candidate.raw = raw != nullptr;
    candidate.png = names.file(stem + ".png") != nullptr;
    candidate.tga = names.file(stem + ".tga") != nullptr;
    candidate.dir = names.folders.count(stem) != 0;
    // An entry named as its own picture: what the file holds tells which it is.
    const bool named_png = candidate.name == stem + ".png";
    if (raw != nullptr && (named_png || candidate.name == stem + ".tga")) {
      std::vector<std::uint8_t> bytes;
      std::string error;
      if (!settings.read(entry.path, bytes, error)) return notes.fail(settings.root + "/" + entry.path, error);
      candidate.raw = is_texture(bytes);
      (named_png ? candidate.png : candidate.tga) = !candidate.raw;
    }
    if (!candidate.png && !candidate.tga && !candidate.dir) continue;
    if (candidate.raw && !with_raw) continue;
    candidates.push_back(std::move(candidate));
  }
  return true;
}

// The original's entries and the candidates among them; false when the
// original does not list.
struct Original {
  std::vector<ArchiveEntry> entries;
  std::vector<Candidate> candidates;
  std::set<std::string> paths;

  bool read(std::span<const std::uint8_t> image, const lnk::PackFolder& tree, bool with_raw,
            const DeepSettings& settings, PackNotes& notes) {
    std::string error;
    return list_archive(image, entries, error) &&
           find_candidates(entries, tree, with_raw, settings, candidates, paths, notes);
  }
};

// Examines the candidates on `jobs` threads, the results in their order.
std::vector<Result> examine_all(const std::vector<Candidate>& candidates, const lnk::PackFolder& tree,
                                const DeepSettings& settings, bool rebuild) {
  constexpr std::size_t kRun = 16;  // candidates per hand-over
  using Results = std::vector<Result>;
  std::vector<Result> results;
  results.reserve(candidates.size());
  std::size_t next = 0;
  OrderedWork<Results>::run(
      resolve_jobs(settings.jobs),
      [&](OrderedWork<Results>::Work& work) {
        if (next == candidates.size()) return false;
        const std::size_t first = next;
        next = std::min(candidates.size(), next + kRun);
        work = [&, first, end = next] {
          Results run;
          for (std::size_t k = first; k < end; ++k) run.push_back(examine(candidates[k], tree, settings, rebuild));
          return run;
        };
        return true;
      },
      [&](Results& run) {
        for (Result& result : run) results.push_back(std::move(result));
      });
  return results;
}

void add_notes(PackNotes& all, const PackNotes& some) {
  all.lines.insert(all.lines.end(), some.lines.begin(), some.lines.end());
  all.failed = all.failed || some.failed;
}

// A form that stands for two entries, or that is also an entry of the
// original itself, cannot be told apart: extract wrote both to one name. The
// refusal is all that is said of such entries (what their rebuilds said
// comes from files that are not theirs alone).
bool check_claims(const std::vector<Candidate>& candidates, std::vector<Result>& results,
                  const std::set<std::string>& paths, const DeepSettings& settings) {
  std::map<std::string, std::vector<std::size_t>> claims;
  for (std::size_t k = 0; k < results.size(); ++k)
    if (!results[k].form.empty()) claims[results[k].form].push_back(k);
  bool fine = true;
  for (const auto& [form, claimants] : claims) {
    const std::string& first = candidates[claimants[0]].entry->path;
    const bool shared = claimants.size() > 1 || (form != first && paths.count(form) != 0);
    if (!shared) continue;
    for (const std::size_t k : claimants) results[k].notes = {};
    const std::size_t k = claimants.size() > 1 ? claimants[1] : claimants[0];
    const std::string other = claimants.size() > 1 ? first : form;
    results[k].notes.fail(settings.root + "/" + form,
                          "it stands for both the entry " + grim::printable(other) + " and the entry " +
                              grim::printable(candidates[k].entry->path) + " of " + grim::printable(settings.original) +
                              "; pack cannot tell which");
    fine = false;
  }
  return fine;
}

// Puts each rebuilt entry in the place of its form: the forms leave their
// folders in one pass per folder, however many a folder holds. The deepest
// folders go first, as a folder that loses a subfolder moves the others.
void replace_forms(const std::vector<Candidate>& candidates, std::vector<Result>& results, lnk::PackFolder& tree,
                   KeptEntries& kept) {
  struct Leaving {
    std::set<std::string> files;
    std::set<std::string> folders;
  };
  std::map<std::string, Leaving> leaving;  // by the folder's path
  for (std::size_t k = 0; k < results.size(); ++k) {
    const Result& result = results[k];
    if (result.form.empty()) continue;
    const std::string leaf = result.form.substr(result.form.rfind('/') + 1);
    Leaving& names = leaving[candidates[k].folder];
    (result.form_is_folder ? names.folders : names.files).insert(leaf);
  }
  std::vector<std::string> deepest_first;
  for (const auto& [path, names] : leaving) deepest_first.push_back(path);
  const auto depth = [](const std::string& path) { return path.empty() ? 0 : 1 + std::ranges::count(path, '/'); };
  std::ranges::stable_sort(deepest_first, [&](const auto& a, const auto& b) { return depth(a) > depth(b); });
  for (const std::string& path : deepest_first) {
    lnk::PackFolder* folder = folder_at(tree, path);
    const Leaving& names = leaving[path];
    std::erase_if(folder->folders, [&](const lnk::PackFolder& sub) { return names.folders.count(sub.name) != 0; });
    std::erase_if(folder->files, [&](const lnk::PackFile& file) { return names.files.count(file.name) != 0; });
  }
  // The kept entries by their places, as a folder's files move while it grows.
  std::vector<std::pair<lnk::PackFolder*, std::size_t>> places(results.size(), {nullptr, 0});
  for (std::size_t k = 0; k < results.size(); ++k) {
    if (results[k].form.empty()) continue;
    lnk::PackFolder* folder = folder_at(tree, candidates[k].folder);
    if (results[k].unchanged) places[k] = {folder, folder->files.size()};
    folder->files.push_back({candidates[k].name, std::move(results[k].bytes)});
  }
  for (std::size_t k = 0; k < results.size(); ++k)
    if (places[k].first != nullptr) kept.emplace(&places[k].first->files[places[k].second], *candidates[k].entry);
}

}  // namespace

bool rebuild_deep_entries(std::span<const std::uint8_t> original, lnk::PackFolder& tree,
                          const DeepSettings& settings, KeptEntries& kept, PackNotes& notes) {
  Original listed;
  // An original that does not list is the writer's to refuse, with its reason.
  if (!listed.read(original, tree, true, settings, notes)) return !notes.failed;
  const std::vector<Candidate>& candidates = listed.candidates;
  const std::set<std::string>& paths = listed.paths;
  std::vector<Result> results = examine_all(candidates, tree, settings, true);
  const bool claims_fine = check_claims(candidates, results, paths, settings);
  for (const Result& result : results) add_notes(notes, result.notes);
  if (notes.failed || !claims_fine) return false;
  replace_forms(candidates, results, tree, kept);
  return true;
}

bool check_no_converted_forms(std::span<const std::uint8_t> original, const lnk::PackFolder& tree,
                              const DeepSettings& settings, PackNotes& notes) {
  Original listed;
  if (!listed.read(original, tree, false, settings, notes)) return !notes.failed;
  for (const Result& result : examine_all(listed.candidates, tree, settings, false)) {
    if (!result.notes.failed) continue;
    add_notes(notes, result.notes);
    return false;
  }
  return true;
}

}  // namespace grimkit
