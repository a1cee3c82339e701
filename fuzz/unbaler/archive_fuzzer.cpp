// The whole extraction walk on any bytes, into the in-memory output tree
// (which keeps the tree's own rules: a folder before anything in it, one open
// file, no path that leaves the root). Afterwards every folder and file made
// must have plain names all the way down, the root must be the one beside the
// archive, and the bytes written must stay within the output budget.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "memory_tree.h"
#include "unbaler/extract.h"
#include "lnk/names.h"

namespace {

const std::string kRoot = "fuzz/VEZODUZA_extracted/";

// Small, so that an input whose entries share one big stream stays quick.
constexpr std::uint64_t kOutputLimit = 64u << 20;

void check_path(std::string_view path) {
  for (;;) {
    const std::size_t slash = path.find('/');
    if (!lnk::is_plain_name(path.substr(0, slash))) std::abort();
    if (slash == std::string_view::npos) return;
    path.remove_prefix(slash + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  grim::testing::MemoryTreeOpener trees;
  grim::SilentConsole console;
  unbaler::Extraction extraction(std::span<const std::uint8_t>(data, size), trees, console, kOutputLimit);
  unbaler::extract_archive(extraction, "fuzz/archive.LNK");
  if (trees.roots.size() > 1 || (trees.roots.size() == 1 && trees.roots[0] != kRoot)) std::abort();
  for (const std::string& folder : trees.tree.folders)
    if (!folder.empty()) check_path(folder);
  for (const auto& [file, bytes] : trees.tree.files) check_path(file);
  if (trees.tree.bytes_written > kOutputLimit) std::abort();
  return 0;
}
