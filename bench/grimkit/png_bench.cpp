// The PNG writer on the 4096 x 4096 photo-like RGBA picture, at the default
// level on 1 to 8 threads, and at a few other levels on one thread. The
// counters give the file's size.
#include <benchmark/benchmark.h>

#include "grimkit/png.h"
#include "photo_picture.h"

namespace {

constexpr std::uint32_t kSide = 4096;

const std::vector<std::uint8_t>& picture() {
  static const std::vector<std::uint8_t> rgba = grimkit::bench::photo_picture(kSide, kSide);
  return rgba;
}

void BM_PngOfPhoto(benchmark::State& state) {
  grimkit::PngImage image;
  image.width = kSide;
  image.height = kSide;
  image.colour = grimkit::PngColour::rgba;
  image.pixels = picture();
  const grimkit::PngOptions options{static_cast<int>(state.range(0)), static_cast<unsigned>(state.range(1))};
  std::vector<std::uint8_t> png;
  std::string error;
  for (auto _ : state) {
    if (!grimkit::write_png(image, options, png, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = static_cast<double>(png.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture().size()));
}

BENCHMARK(BM_PngOfPhoto)
    ->ArgNames({"level", "threads"})
    ->Args({6, 1})->Args({6, 2})->Args({6, 4})->Args({6, 8})
    ->Args({1, 1})->Args({3, 1})->Args({4, 1})->Args({5, 1})->Args({9, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
