// extract --deep on any bytes taken as one FILE, into the in-memory tree:
// an archive whose entries are textures and banks, a bank, a texture. The
// tree refuses any path that is not plain; on top of that every output must
// lie below the FILE's own folder (or be its one picture), and the bytes
// written must stay within the small budget handed in.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "platform/console.h"
#include "grimkit/extract.h"
#include "memory_tree.h"

namespace {

constexpr std::uint64_t kOutputBudget = 8u << 20;

bool lies_below_the_file(const std::string& path) {
  return path == "F" || path.rfind("F/", 0) == 0 || path == "F.png" || path == "F.tga";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the conversions, the rest is the FILE.
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::span<const std::uint8_t> file(data + 1, size - 1);

  grimkit::Options options;
  options.command = grimkit::Command::extract;
  options.files = {"F.bin"};
  options.deep = true;
  options.jobs = 1;
  options.image = (choice & 1) != 0 ? grimkit::ImageFormat::tga : grimkit::ImageFormat::png;
  options.sound = (choice & 2) != 0 ? grimkit::SoundFormat::vag : grimkit::SoundFormat::wav;
  if ((choice & 4) != 0) options.excludes = {"**/*.txt"};

  grimkit::ExtractSettings settings;
  settings.output_budget = kOutputBudget;
  settings.load = [file](const std::string&, grim::ByteBuffer& bytes, std::string& error) {
    if (!bytes.allocate(file.size())) {
      error = "no memory";
      return false;
    }
    if (!file.empty()) std::memcpy(bytes.data(), file.data(), file.size());
    return true;
  };
  grim::testing::MemoryTree tree;
  grim::SilentConsole console;
  grimkit::extract_into(tree, options, console, settings);

  std::uint64_t written = 0;
  for (const auto& [path, bytes] : tree.files) {
    if (!lies_below_the_file(path)) std::abort();
    written += bytes.size();
  }
  for (const auto& folder : tree.folders)
    if (!folder.empty() && !lies_below_the_file(folder)) std::abort();
  if (written > kOutputBudget) std::abort();
  return 0;
}
