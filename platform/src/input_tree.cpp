#include "platform/input_tree.h"

#include <string>
#include <utility>

#include "platform/input_file.h"

namespace grim {

// The root's path as given, and each relative path joined to it with "/"
// (the root without the separators it may end in).
class DiskInputTreeOpener::Tree final : public InputTree {
 public:
  Tree(std::string root, InputFiles& read) : root_(std::move(root)), read_(read) {
    folder_ = root_;
    while (folder_.size() > 1 && (folder_.back() == '/' || folder_.back() == '\\')) folder_.pop_back();
  }

  bool list_folder(std::string_view relative, std::vector<ListedEntry>& entries, std::string& error) override {
    return grim::list_folder(path_of(relative, folder_), entries, error);
  }

  bool read_file(std::string_view relative, std::vector<std::uint8_t>& bytes, std::string& error) override {
    const std::string path = path_of(relative, root_);
    InputFile file;
    if (!file.open(path.c_str())) {
      error = file.error_text();
      return false;
    }
    read_.add(file.identity());
    if (file.size() > bytes.max_size()) {
      error = kTooLargeForMemoryText;
      return false;
    }
    bytes.resize(static_cast<std::size_t>(file.size()));
    if (!file.read_exact(0, bytes)) {
      error = file.error_text();
      return false;
    }
    return true;
  }

 private:
  // `relative` below the root; "" is the root itself, spelt `itself`.
  std::string path_of(std::string_view relative, const std::string& itself) const {
    if (relative.empty()) return itself;
    return folder_ + "/" + std::string(relative);
  }

  std::string root_;    // as given
  std::string folder_;  // without trailing separators
  InputFiles& read_;
};

DiskInputTreeOpener::DiskInputTreeOpener() = default;
DiskInputTreeOpener::~DiskInputTreeOpener() = default;

InputTree* DiskInputTreeOpener::open(const std::string& root_path, std::string&) {
  tree_ = std::make_unique<Tree>(root_path, read_);
  return tree_.get();
}

}  // namespace grim
