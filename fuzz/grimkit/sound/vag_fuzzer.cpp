// Fuzz target: one input is the data of one VAG sound. It is decoded, its
// loop found, and written as a WAV file; the sizes and the loop must agree
// with each other whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "vag/vag_adpcm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  std::vector<std::int16_t> samples;
  const std::optional<vag::SampleLoop> loop = vag::decode_vag(input, samples);
  if (samples.size() != vag::vag_sample_count(size)) std::abort();
  if (loop != vag::vag_loop(input)) std::abort();
  if (loop) {
    if (loop->start >= loop->end || loop->end > samples.size()) std::abort();
    if (loop->start % vag::kVagFrameSamples != 0 || loop->end % vag::kVagFrameSamples != 0) std::abort();
  }
  const std::vector<std::uint8_t> wav = vag::make_wav(samples, 22050, loop);
  if (wav.size() != vag::wav_file_size(samples.size(), loop.has_value())) std::abort();
  return 0;
}
