#include "grimkit/pack_write.h"

#include <algorithm>
#include <unordered_map>

#include "grimkit/archive_texts.h"
#include "grimkit/progress.h"
#include "lnk/references.h"

namespace grimkit {
namespace {

// The original goes out in pieces of this size, each patched on its way.
constexpr std::size_t kLikePiece = std::size_t{1} << 20;

// Copies each laid-out file behind the records, then the records over the start.
class Copier {
 public:
  Copier(const NewArchive& job, lnk::ArchiveLayout& layout, ProgressLine& progress, PackWriteFailure& failure)
      : job_(job), layout_(layout), progress_(progress), failure_(failure), paths_(*job.tree) {}

  bool fill(grim::FileStream& stream) {
    if (!stream.write(layout_.records)) return false;
    for (const lnk::LaidOutFile& file : layout_.files)
      if (!copy(file, stream)) return false;
    return stream.write_at(0, layout_.records);
  }

 private:
  bool copy(const lnk::LaidOutFile& file, grim::FileStream& stream) {
    if (!job_.read(paths_.of(*file.file), content_, failure_)) return false;
    const std::span<const std::uint8_t> stored = lnk::stored_form(content_, job_.encode, stream_);
    lnk::PackFault fault;
    if (!lnk::place_file(layout_, file, stored.size(), content_.size(), fault)) {
      failure_ = {job_.source, pack_fault_text(fault)};
      return false;
    }
    if (!stream.write(stored)) return false;
    progress_.entry_done(content_.size());
    return true;
  }

  const NewArchive& job_;
  lnk::ArchiveLayout& layout_;
  ProgressLine& progress_;
  PackWriteFailure& failure_;
  const FilePaths paths_;
  std::vector<std::uint8_t> content_;  // the file at hand, its buffer reused
  std::vector<std::uint8_t> stream_;   // and its RefPack stream
};

}  // namespace

void FilePaths::add(const lnk::PackFolder& folder, const std::string& path) {
  for (const auto& file : folder.files) paths_.emplace(&file, path + file.name);
  for (const auto& sub : folder.folders) add(sub, path + sub.name + "/");
}

namespace {

// Hands the output its bytes through `fill`; false with the failure (an
// empty path when `fill` gave up with no write failed).
bool replace_by(const std::string& output, const grim::FileFill& fill, const grim::InputFiles* inputs,
                grim::FileReplacer& replacer, PackWriteFailure& failure) {
  std::string error;
  if (replacer.replace_by(output, fill, inputs, error)) return true;
  failure = error.empty() ? PackWriteFailure{} : PackWriteFailure{output, error};
  return false;
}

}  // namespace

bool write_compact_archive(const std::string& output, std::span<const std::uint8_t> archive,
                           const grim::InputFiles* inputs, grim::FileReplacer& replacer, PackWriteFailure& failure) {
  const auto fill = [&](grim::FileStream& stream) {
    return lnk::compact_archive(archive, [&](std::span<const std::uint8_t> piece) { return stream.write(piece); });
  };
  return replace_by(output, fill, inputs, replacer, failure);
}

bool write_like_archive(const std::string& output, std::span<const std::uint8_t> original,
                        const lnk::LikeArchive& archive, const grim::InputFiles* inputs, grim::FileReplacer& replacer,
                        PackWriteFailure& failure) {
  const auto fill = [&](grim::FileStream& stream) {
    lnk::PatchedOriginal patched(archive.patches);
    // Where the patches begin, so that a piece none of them touches goes
    // out as it lies in the original.
    std::vector<std::uint64_t> patched_at;
    patched_at.reserve(archive.patches.size());
    for (const lnk::WordPatch& patch : archive.patches) patched_at.push_back(patch.offset);
    std::sort(patched_at.begin(), patched_at.end());
    std::vector<std::uint8_t> piece;
    for (std::size_t at = 0; at < original.size(); at += kLikePiece) {
      const auto part = original.subspan(at, std::min(kLikePiece, original.size() - at));
      // The first patch that ends behind `at` (a patch is one 4-byte word).
      const auto first = std::upper_bound(patched_at.begin(), patched_at.end(), std::uint64_t{at},
                                          [](std::uint64_t place, std::uint64_t offset) { return place < offset + 4; });
      if (first == patched_at.end() || *first >= at + part.size()) {
        if (!stream.write(part)) return false;
        continue;
      }
      piece.assign(part.begin(), part.end());
      patched.apply(at, piece);
      if (!stream.write(piece)) return false;
    }
    return stream.write(archive.tail);
  };
  return replace_by(output, fill, inputs, replacer, failure);
}

bool write_new_archive(const NewArchive& job, grim::FileReplacer& output, grim::Console& console,
                       PackWriteFailure& failure) {
  lnk::ArchiveLayout layout;
  lnk::PackFault fault;
  if (!lnk::lay_out_archive(*job.tree, layout, fault)) {
    failure = {job.source, pack_fault_text(fault)};
    return false;
  }
  ProgressLine progress(console, job.progress, {}, job.columns);
  progress.add_total(layout.files.size());
  Copier copier(job, layout, progress, failure);
  std::string error;
  failure = {};
  const bool written =
      output.replace_by(job.output, [&](grim::FileStream& stream) { return copier.fill(stream); }, job.inputs, error);
  progress.finish();
  if (written) return true;
  if (!error.empty()) failure = {job.output, error};
  return false;
}

}  // namespace grimkit
