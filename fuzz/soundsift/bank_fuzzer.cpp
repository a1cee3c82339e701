// Fuzz target: one input is one bank. It is checked and, when accepted,
// extracted from memory into a sink that keeps nothing but checks where each
// file would go (inside the bank's folder, with no parent-folder step), and
// that the bank's files never take more than its output budget, which is
// set small here (a few times the bank's size) so that shared-data bombs meet
// it within a run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "soundsift/bank_extractor.h"

namespace {

const std::string kFolder = "fuzz_extracted/";

class CheckingSink final : public soundsift::OutputSink {
 public:
  explicit CheckingSink(std::uint64_t limit) : limit_(limit) {}
  void make_folder(const std::string&) override {}
  void protect(const grim::InputFiles*) override {}
  bool create(const std::string& path) override {
    if (path.compare(0, kFolder.size(), kFolder) != 0) std::abort();
    if (path.find("..") != std::string::npos) std::abort();
    return true;
  }
  bool write(std::span<const std::uint8_t> bytes) override {
    // Touch the first and last byte, so that a sanitizer sees a bad span.
    if (!bytes.empty()) checksum_ += bytes.front() + bytes.back();
    written_ += bytes.size();
    if (written_ > limit_) std::abort();
    return true;
  }
  bool close() override { return true; }
  std::string error_text() const override { return {}; }

 private:
  std::uint64_t limit_;
  std::uint64_t written_ = 0;
  unsigned checksum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  grim::MemorySource bank({data, size});
  soundsift::BankLayout layout{};
  if (!soundsift::probe_sdt_bank(bank, layout)) return 0;

  const std::uint64_t limit = 4 * std::uint64_t{size} + 4096;
  CheckingSink files(limit);
  grim::SilentConsole console;
  soundsift::BankOutput output{.outputPath = kFolder,
                               .nameArea = kFolder.size(),
                               .files = files,
                               .console = console,
                               .budget = grim::OutputBudget(limit)};
  if (layout == soundsift::BankLayout::InlineHeaders)
    soundsift::extract_inline_bank(bank, output);
  else
    soundsift::extract_table_bank(bank, output);
  return 0;
}
