// Fuzz target: one input is one WAV file. What the reader accepts must go
// through the encoder and the decoder with its length and loop, and through
// make_wav() and back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "vag/vag_encoder.h"
#include "vag/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vag::WavSound sound;
  vag::WavFault fault;
  if (!vag::read_wav(std::span<const std::uint8_t>(data, size), sound, fault)) {
    if (fault.error == vag::WavError::none) std::abort();
    return 0;
  }
  if (sound.samples.size() * 2 > size || sound.rate == 0) std::abort();
  if (sound.loop && (sound.loop->start >= sound.loop->end || sound.loop->end > sound.samples.size())) std::abort();

  vag::WavSound again;
  if (!vag::read_wav(vag::make_wav(sound.samples, sound.rate, sound.loop), again, fault) || !(again == sound))
    std::abort();

  vag::VagEncoding encoded;
  vag::EncodeFault refused;
  if (!vag::encode_vag(sound.samples, sound.loop, encoded, refused)) return 0;  // a loop it cannot mark
  std::vector<std::int16_t> decoded;
  const auto loop = vag::decode_vag(encoded.data, decoded);
  const std::size_t frames = (sound.samples.size() + vag::kVagFrameSamples - 1) / vag::kVagFrameSamples;
  if (decoded.size() != frames * vag::kVagFrameSamples || loop != encoded.loop) std::abort();
  if (sound.loop.has_value() != loop.has_value()) std::abort();
  return 0;
}
