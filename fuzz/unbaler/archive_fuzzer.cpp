// The whole extraction walk on any bytes, in memory. The sink keeps no file
// contents; it checks that everything made lies below the output root and
// that every part of its path there is a plain name.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "unbaler/extract.h"
#include "unbaler/names.h"

namespace {

const std::string kRoot = "fuzz/VEZODUZA_extracted/";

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
  void make_folder(const std::string& path) override { check_path(path); }
  bool create_file(const std::string& path, std::string&) override {
    check_path(path);
    return true;
  }
  bool write_file(std::span<const std::uint8_t>, std::string&) override { return true; }
  bool close_file(std::string&) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckingSink sink;
  unbaler::Extraction extraction(std::span<const std::uint8_t>(data, size), sink);
  unbaler::extract_archive(extraction, "fuzz/archive.LNK");
  return 0;
}
