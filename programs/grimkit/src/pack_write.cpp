#include "grimkit/pack_write.h"

#include <algorithm>
#include <unordered_map>

#include "grimkit/archive_texts.h"
#include "grimkit/progress.h"

namespace grimkit {
namespace {

// Copies each laid-out file behind the records, then the records over the start.
class Copier {
 public:
  Copier(const NewArchive& job, lnk::ArchiveLayout& layout, ProgressLine& progress, PackWriteFailure& failure)
      : job_(job), layout_(layout), progress_(progress), failure_(failure) {
    std::vector<std::pair<const lnk::PackFile*, std::string>> paths;
    file_paths(*job.tree, "", paths);
    for (auto& [file, path] : paths) paths_.emplace(file, std::move(path));
  }

  bool fill(grim::FileStream& stream) {
    if (!stream.write(layout_.records)) return false;
    for (const lnk::LaidOutFile& file : layout_.files)
      if (!copy(file, stream)) return false;
    return stream.write_at(0, layout_.records);
  }

 private:
  bool copy(const lnk::LaidOutFile& file, grim::FileStream& stream) {
    if (!job_.read(paths_.at(file.file), content_, failure_)) return false;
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
  std::unordered_map<const lnk::PackFile*, std::string> paths_;
  std::vector<std::uint8_t> content_;  // the file at hand, its buffer reused
  std::vector<std::uint8_t> stream_;   // and its RefPack stream
};

}  // namespace

void file_paths(const lnk::PackFolder& tree, const std::string& folder,
                std::vector<std::pair<const lnk::PackFile*, std::string>>& paths) {
  for (const auto& file : tree.files) paths.emplace_back(&file, folder + file.name);
  for (const auto& sub : tree.folders) file_paths(sub, folder + sub.name + "/", paths);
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
