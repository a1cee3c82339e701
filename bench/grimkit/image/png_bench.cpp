// The PNG writer on the 4096 x 4096 photo-like RGBA picture: the default
// settings on 1 to 15 threads, and on one thread the other row filter rules
// and other levels. Level -1 is the tuned default; row filter 0 is the
// default (the smallest of the candidates' samples), 1 "fewest bits" on
// every row, 2 "smallest sum". The counter "bytes" is the file's size.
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
  constexpr png::PngRowFilter kRules[] = {png::PngRowFilter::smallest_file, png::PngRowFilter::fewest_bits,
                                          png::PngRowFilter::smallest_sum};
  const png::PngOptions options{static_cast<int>(state.range(0)), static_cast<unsigned>(state.range(1)),
                                kRules[state.range(2)]};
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
    ->Args({-1, 1, 0})->Args({-1, 2, 0})->Args({-1, 4, 0})->Args({-1, 8, 0})->Args({-1, 15, 0})
    ->Args({-1, 1, 1})->Args({-1, 1, 2})->Args({6, 1, 0})->Args({9, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
