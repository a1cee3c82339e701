#pragma once

// Where a program's output trees come from. A program writes each input's
// outputs into a tree of their own (a sound bank's folder, the folder a
// texture lies in), opened when the input has been checked; the core asks an
// OutputRoots for it, so that the program hands it the disk and a test an
// in-memory tree.

#include <memory>
#include <string>

#include "common/file_identity.h"
#include "common/output_tree.h"

namespace grim {

class OutputRoots {
 public:
  virtual ~OutputRoots() = default;
  // The tree rooted at `root_path`, made and opened as DiskTree::open() does;
  // null, with the reason in `error`, when it cannot be. The tree stays
  // valid until the next open(); `inputs` (not owned) must outlive it.
  virtual OutputTree* open(const std::string& root_path, bool make_parents, const InputFiles* inputs,
                           std::string& error) = 0;
  // Lets go of the tree that open() gave last: the run is over.
  virtual void close() = 0;
};

// The disk: one DiskTree at a time, the previous one closed when the next is
// opened.
class DiskRoots final : public OutputRoots {
 public:
  OutputTree* open(const std::string& root_path, bool make_parents, const InputFiles* inputs,
                   std::string& error) override;
  void close() override { tree_.reset(); }

 private:
  std::unique_ptr<DiskTree> tree_;
};

}  // namespace grim
