// Fuzz target: one SSH file, converted in memory in every output mode with
// a fresh work area each time, messages discarded. An accepted texture must
// give at least the TGA header, carrying the texture's width and height.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/console.h"
#include "memory_sink.h"
#include "pigmentor/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pigmentor;
  const std::span<const std::uint8_t> input(data, size);
  grim::SilentConsole console;
  for (OutputMode mode : {OutputMode::Shrink, OutputMode::AsIs, OutputMode::TruecolorUpsideDown}) {
    TgaWorkArea work;
    fixtures::CollectingSink out;
    if (!convert_in_memory(input, mode, work, out, console)) continue;
    const auto& tga = out.bytes();
    if (tga.size() < 18 || tga[12] != work.header.width % 256 || tga[14] != work.header.height % 256) std::abort();
  }
  return 0;
}
