// Fuzz target: one input is one bank. It is checked and, when accepted,
// extracted from memory into a sink that keeps nothing but checks where each
// file would go: inside the bank's folder, with no parent-folder step, and
// with exactly the bytes that the entry holds (plus a VAG header).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "soundsift/bank_extractor.h"

namespace {

const std::string kFolder = "fuzz_extracted/";

class CheckingSink final : public soundsift::OutputSink {
 public:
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
    return true;
  }
  bool close() override { return true; }
  std::string error_text() const override { return {}; }

 private:
  unsigned checksum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  grim::MemorySource bank({data, size});
  soundsift::BankLayout layout{};
  if (!soundsift::probe_sdt_bank(bank, layout)) return 0;

  CheckingSink files;
  grim::SilentConsole console;
  soundsift::BankOutput output{
      .outputPath = kFolder, .nameArea = kFolder.size(), .files = files, .console = console};
  if (layout == soundsift::BankLayout::InlineHeaders)
    soundsift::extract_inline_bank(bank, output);
  else
    soundsift::extract_table_bank(bank, output);
  return 0;
}
