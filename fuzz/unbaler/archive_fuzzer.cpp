// The whole extraction walk on any bytes, in memory. The sink keeps no file
// contents; it checks that everything made lies below the output root, that
// every part of its path there is a plain name, that files are written only
// while one is open, and that the bytes written stay within the output budget.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/console.h"
#include "unbaler/extract.h"
#include "unbaler/names.h"

namespace {

const std::string kRoot = "fuzz/VEZODUZA_extracted/";

// Small, so that an input whose entries share one big stream stays quick.
constexpr std::uint64_t kOutputLimit = 64u << 20;

void check_path(const std::string& path) {
  if (path == kRoot) return;
  if (path.compare(0, kRoot.size(), kRoot) != 0) std::abort();
  std::string rest = path.substr(kRoot.size());
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = rest.find('/', start);
    if (!unbaler::is_plain_name(rest.substr(start, slash - start))) std::abort();
    if (slash == std::string::npos) return;
    start = slash + 1;
  }
}

class CheckingSink final : public unbaler::ExtractSink {
 public:
  bool make_folder(const std::string& path, std::string&) override {
    if (open_) std::abort();
    check_path(path);
    return true;
  }
  bool create_file(const std::string& path, std::string&) override {
    check_path(path);
    open_ = true;
    return true;
  }
  bool write_file(std::span<const std::uint8_t> bytes, std::string&) override {
    if (!open_) std::abort();
    written_ += bytes.size();
    if (written_ > kOutputLimit) std::abort();
    return true;
  }
  bool close_file(std::string&) override {
    if (!open_) std::abort();
    open_ = false;
    return true;
  }

 private:
  bool open_ = false;
  std::uint64_t written_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckingSink sink;
  grim::SilentConsole console;
  unbaler::Extraction extraction(std::span<const std::uint8_t>(data, size), sink, console, kOutputLimit);
  unbaler::extract_archive(extraction, "fuzz/archive.LNK");
  return 0;
}
