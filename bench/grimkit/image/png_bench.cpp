// The PNG writer on the 4096 x 4096 photo-like RGBA picture: the default
// settings on 1 to 8 threads, and on one thread the other row filter choice
// and plain zlib levels. Level -1 is the tuned default; row filter 0 is
// "fewest bits", 1 "smallest sum". The counter "bytes" is the file's size.
#include <benchmark/benchmark.h>

#include "grimkit/fault_text.h"
#include "png/png.h"
#include "photo_picture.h"

namespace {

constexpr std::uint32_t kSide = 4096;

const std::vector<std::uint8_t>& picture() {
  static const std::vector<std::uint8_t> rgba = grimkit::bench::photo_picture(kSide, kSide);
  return rgba;
}

void BM_PngOfPhoto(benchmark::State& state) {
  png::PngImage image;
  image.width = kSide;
  image.height = kSide;
  image.colour = png::PngColour::rgba;
  image.pixels = picture();
  const png::PngOptions options{static_cast<int>(state.range(0)), static_cast<unsigned>(state.range(1)),
                                    state.range(2) == 0 ? png::PngRowFilter::fewest_bits
                                                        : png::PngRowFilter::smallest_sum};
  std::vector<std::uint8_t> png;
  png::PngWriteFault fault;
  for (auto _ : state) {
    if (!png::write_png(image, options, png, fault)) state.SkipWithError(grimkit::fault_text(fault).c_str());
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = static_cast<double>(png.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture().size()));
}

BENCHMARK(BM_PngOfPhoto)
    ->ArgNames({"level", "threads", "rowfilter"})
    ->Args({-1, 1, 0})->Args({-1, 2, 0})->Args({-1, 4, 0})->Args({-1, 8, 0})
    ->Args({-1, 1, 1})->Args({6, 1, 0})->Args({6, 1, 1})->Args({9, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
