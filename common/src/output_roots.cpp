#include "common/output_roots.h"

namespace grim {

OutputTree* DiskRoots::open(const std::string& root_path, bool make_parents, const InputFiles* inputs,
                            std::string& error) {
  tree_.reset();  // the previous root's handles go before the next root is made
  auto tree = std::make_unique<DiskTree>();
  if (!tree->open(root_path, make_parents, inputs, error)) return nullptr;
  tree_ = std::move(tree);
  return tree_.get();
}

}  // namespace grim
