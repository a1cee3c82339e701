// In-process speed of the VAG ADPCM decoder and encoder on ten seconds of a
// 44.1 kHz sine sweep.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "grimkit/fault_text.h"
#include "vag/vag_encoder.h"

namespace {

// 40 Hz up to 16 kHz, at three quarters of full scale.
const std::vector<std::int16_t>& sweep() {
  // Built on the first call and kept, so both benchmarks work on the same 441000 samples.
  static const std::vector<std::int16_t> samples = [] {
    std::vector<std::int16_t> out(441000);
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      // The phase is summed from the current frequency, which keeps the wave continuous while the
      // pitch climbs: at half way, i = 220500, the step is that of 8020 Hz.
      phase += 2 * std::numbers::pi * (40 + 15960.0 * static_cast<double>(i) / static_cast<double>(out.size())) / 44100;
      out[i] = static_cast<std::int16_t>(std::lround(24000 * std::sin(phase)));
    }
    return out;
  }();
  return samples;
}

// Encodes the sweep without a loop. Items are samples, so the reported rate is samples per second.
void BM_EncodeVag(benchmark::State& state) {
  vag::VagEncoding encoded;
  vag::EncodeFault fault;
  for (auto _ : state) {
    if (!vag::encode_vag(sweep(), std::nullopt, encoded, fault)) state.SkipWithError(grimkit::fault_text(fault).c_str());
    benchmark::DoNotOptimize(encoded.data.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * sweep().size()));
}
BENCHMARK(BM_EncodeVag)->Unit(benchmark::kMillisecond);

// The encoding is done once before the timed loop, so only decoding is measured.
void BM_DecodeVag(benchmark::State& state) {
  vag::VagEncoding encoded;
  vag::EncodeFault fault;
  if (!vag::encode_vag(sweep(), std::nullopt, encoded, fault)) state.SkipWithError(grimkit::fault_text(fault).c_str());
  std::vector<std::int16_t> decoded;
  for (auto _ : state) {
    vag::decode_vag(encoded.data, decoded);
    benchmark::DoNotOptimize(decoded.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * sweep().size()));
  // Bytes count the encoded input, not the decoded samples; the samples are the items above.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * encoded.data.size()));
}
BENCHMARK(BM_DecodeVag)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
