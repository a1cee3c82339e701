// The archive walk on any bytes, with a visitor that goes on past every
// fault. Every folder left must be the one entered last, no deeper than the
// limit; every path must be its folder's path and its plain name; every
// file's stored bytes must lie inside the image with the sizes its entry
// declares; a fault must name the folder it lies in; and the entries seen
// must stay within one for every 8 bytes of the image.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "lnk/names.h"
#include "lnk/walk.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

class CheckingVisitor final : public lnk::ArchiveVisitor {
 public:
  explicit CheckingVisitor(std::span<const std::uint8_t> image) : image_(image) {}

  bool enter_folder(const lnk::FolderStep& folder) override {
    require(folder.depth == open_.size() && folder.depth <= lnk::kMaxFolderDepth);
    if (folder.depth == 0) {
      require(folder.path.empty() && folder.name.empty());
    } else {
      require(lnk::is_plain_name(folder.name));
      require(folder.path == open_.back() + std::string(folder.name) + "/");
      count_entry();
    }
    open_.emplace_back(folder.path);
    return true;
  }
  bool leave_folder(const lnk::FolderStep& folder, const lnk::FolderRecord*) override {
    require(!open_.empty() && open_.back() == folder.path && folder.depth + 1 == open_.size());
    open_.pop_back();
    return true;
  }
  bool file(const lnk::FileStep& file) override {
    require(!open_.empty() && lnk::is_plain_name(file.name));
    require(file.path == open_.back() + std::string(file.name));
    require(file.stored.size() == file.entry.storedSize);
    const std::uint8_t* end = image_.data() + image_.size();
    require(file.stored.empty() ||
            (file.stored.data() >= image_.data() && file.stored.data() + file.stored.size() <= end));
    require(file.refpack == (file.entry.storedSize != file.entry.unpackedSize));
    require(file.size <= file.entry.unpackedSize && (file.refpack || file.size == file.entry.unpackedSize));
    count_entry();
    return true;
  }
  bool fault(const lnk::Fault& fault) override {
    require(fault.code != lnk::FaultCode::none && fault.code != lnk::FaultCode::stream_damaged);
    if (fault.entry == lnk::FaultEntry::folder_record) {
      // The root's own record before it is entered, or the folder entered last.
      require(open_.empty() ? fault.folder.empty() : fault.folder == open_.back());
    } else {
      require(!open_.empty() && fault.folder == open_.back());
      count_entry();
    }
    return true;
  }

 private:
  void count_entry() { require(++entries_ <= image_.size() / 8); }

  std::span<const std::uint8_t> image_;
  std::vector<std::string> open_;
  std::uint64_t entries_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  CheckingVisitor visitor(image);
  lnk::walk_archive(image, visitor);
  return 0;
}
