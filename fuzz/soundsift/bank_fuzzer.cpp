// Fuzz target: one input is one bank. It is checked and, when accepted,
// extracted from memory into an output tree that keeps nothing but checks
// every name it is given (never a parent-folder step, never one that leaves
// the bank's folder), and that the bank's files never take more than its
// output budget, which is set small here (a few times the bank's size) so
// that shared-data bombs meet it within a run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output_tree.h"
#include "soundsift/bank_extractor.h"

namespace {

const std::string kFolder = "fuzz_extracted/";

class CheckingTree final : public grim::OutputTree {
 public:
  explicit CheckingTree(std::uint64_t limit) : limit_(limit) {}
  bool make_folder(std::string_view, std::string&) override { std::abort(); }  // extraction makes no folder
  bool create_file(std::string_view relative, std::string& error) override {
    // The base name ends at its first dot, so no component can be "..".
    if (("/" + std::string(relative) + "/").find("/../") != std::string::npos) std::abort();
    std::vector<std::string_view> components;
    return grim::check_relative_path(relative, components, error);
  }
  bool write(std::span<const std::uint8_t> bytes, std::string&) override {
    // Touch the first and last byte, so that a sanitizer sees a bad span.
    if (!bytes.empty()) checksum_ += bytes.front() + bytes.back();
    written_ += bytes.size();
    if (written_ > limit_) std::abort();
    return true;
  }
  bool close_file(std::string&) override { return true; }

 private:
  std::uint64_t limit_;
  std::uint64_t written_ = 0;
  unsigned checksum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  grim::MemorySource bank({data, size});
  sdt::BankLayout layout{};
  if (!sdt::probe_sdt_bank(bank, layout)) return 0;

  const std::uint64_t limit = 4 * std::uint64_t{size} + 4096;
  CheckingTree files(limit);
  grim::SilentConsole console;
  soundsift::BankOutput output{.outputPath = kFolder,
                               .nameArea = kFolder.size(),
                               .files = files,
                               .console = console,
                               .budget = grim::OutputBudget(limit)};
  soundsift::extract_bank(bank, layout, output);
  return 0;
}
