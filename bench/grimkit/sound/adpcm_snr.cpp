// VAG ADPCM quality on a WAV file, for scripts/bench-adpcm.sh:
//   grimkit_adpcm_snr roundtrip IN.wav OUT.wav   encode IN, decode, write OUT
//   grimkit_adpcm_snr compare SOURCE.wav DECODED.wav
//     prints the signal-to-noise ratio of DECODED against SOURCE in dB, over
//     SOURCE's samples (DECODED may be longer: VAG pads to whole frames).
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vag/vag_encoder.h"
#include "grimkit/fault_text.h"
#include "vag/wav_reader.h"

namespace {

// Reports its own failures on stderr, so callers only pass on the exit code. The sound is to be
// used only after a true result.
bool read_sound(const char* path, vag::WavSound& sound) {
  std::error_code status;
  std::ifstream in;
  // The overload with an error code doesn't throw on a bad path. A folder or missing file leaves
  // the stream unopened and ends in the same message as a failed open.
  if (std::filesystem::is_regular_file(path, status)) in.open(path, std::ios::binary);
  if (!in.is_open()) {
    std::fprintf(stderr, "%s: cannot be read\n", path);
    return false;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (vag::WavFault fault; !vag::read_wav(bytes, sound, fault)) {
    std::fprintf(stderr, "%s: %s\n", path, grimkit::fault_text(fault).c_str());
    return false;
  }
  return true;
}

// The loop goes through the codec with the samples: the input's loop is handed to the encoder, and
// the output gets the one the decoder returns. The rate is copied from the input.
int roundtrip(const char* in_path, const char* out_path) {
  vag::WavSound sound;
  if (!read_sound(in_path, sound)) return 1;
  vag::VagEncoding encoded;
  if (vag::EncodeFault fault; !vag::encode_vag(sound.samples, sound.loop, encoded, fault)) {
    std::fprintf(stderr, "%s: %s\n", in_path, grimkit::fault_text(fault).c_str());
    return 1;
  }
  std::vector<std::int16_t> decoded;
  const auto loop = vag::decode_vag(encoded.data, decoded);
  const std::vector<std::uint8_t> wav = vag::make_wav(decoded, sound.rate, loop);
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  // Closing before the test flushes the last buffered bytes, so a failure there is caught too.
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot be written\n", out_path);
    return 1;
  }
  return 0;
}

int compare(const char* source_path, const char* decoded_path) {
  vag::WavSound source, decoded;
  if (!read_sound(source_path, source) || !read_sound(decoded_path, decoded)) return 1;
  // Only a shorter file is refused, because the loop below indexes both by the source's length;
  // extra samples at the end are ignored.
  if (decoded.samples.size() < source.samples.size()) {
    std::fprintf(stderr, "%s: %zu samples, fewer than the source's %zu\n", decoded_path, decoded.samples.size(),
                 source.samples.size());
    return 1;
  }
  // Both are plain sums of squares over the same samples, so the count cancels out in the ratio.
  double signal = 0;
  double noise = 0;
  for (std::size_t i = 0; i < source.samples.size(); ++i) {
    const double s = source.samples[i];
    const double miss = s - decoded.samples[i];
    signal += s * s;
    noise += miss * miss;
  }
  // Identical samples would divide by zero below; an empty source ends here as well.
  if (noise == 0) {
    std::printf("inf\n");
  } else {
    // The sums are powers, hence the factor 10: a signal of 1000000 against a noise of 100 prints
    // 40.00.
    std::printf("%.2f\n", 10 * std::log10(signal / noise));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // With another argument count neither command matches, so argv[2] and argv[3] are read only when
  // they exist. Exit code 2 marks wrong usage, 1 a failed run.
  const std::string mode = argc == 4 ? argv[1] : "";
  if (mode == "roundtrip") return roundtrip(argv[2], argv[3]);
  if (mode == "compare") return compare(argv[2], argv[3]);
  std::fprintf(stderr, "usage: grimkit_adpcm_snr roundtrip IN.wav OUT.wav | compare SOURCE.wav DECODED.wav\n");
  return 2;
}
