// Throughput of the encoders and writers in bytes of input per second, on
// the benchmark picture (smooth gradients, flat shapes, mild noise), with
// memcpy of the same number of bytes as the yardstick.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/console.h"
#include "platform/input_file.h"
#include "pigmentor/driver.h"
#include "tga/rle.h"
#include "tga/shrink.h"
#include "tga/upside_down.h"
#include "rle_reference.h"
#include "ssh_fixture.h"

namespace {

using namespace pigmentor;
using namespace ssh;
using namespace tga;
using pigmentor::fixtures::Bytes;

// Gives 16777216 pixels: 67108864 bytes as BGRA, 50331648 as BGR and 16777216 as indices.
constexpr int kSide = 4096;

// Counts what a writer produces and keeps nothing.
class CountingSink final : public ByteSink {
 public:
  void write(std::span<const std::uint8_t> bytes) override {
    written += bytes.size();
    // Makes the last byte count as used, so that the compiler can't drop the work behind it. An
    // empty span has to be skipped, as size() - 1 would wrap round.
    if (!bytes.empty()) benchmark::DoNotOptimize(bytes.data()[bytes.size() - 1]);
  }
  std::size_t written = 0;
};

// Painted once on first use. The encoder inputs, other than the random indices, and the textures
// are derived from it, so their results belong to the same image.
const fixtures::Picture& picture() {
  static const fixtures::Picture p = fixtures::painted_picture(kSide, kSide, 3);
  return p;
}

// The encoders' inputs: pixels already in TGA order, indices one a byte.
const Bytes& bgra() {
  static const Bytes b = [] {
    Bytes out(picture().rgba.size());
    to_tga_order(picture().rgba.data(), 4, out.data(), 4, out.size() / 4);
    return out;
  }();
  return b;
}
const Bytes& bgr() {
  static const Bytes b = [] {
    Bytes out(picture().rgba.size() / 4 * 3);
    // Four bytes are read and three written per pixel, which leaves alpha out. The last argument
    // counts pixels, hence the division by the output's 3 bytes.
    to_tga_order(picture().rgba.data(), 4, out.data(), 3, out.size() / 3);
    return out;
  }();
  return b;
}
const Bytes& indices() {
  // The colours are reduced before indexing because index_colours is given a limit of 256.
  static const Bytes b = fixtures::index_colours(fixtures::quantise_332(picture()), 256).indices;
  return b;
}

// The destination is allocated before the loop, so only the copying is timed.
void memcpy_of(benchmark::State& state, const Bytes& source) {
  Bytes destination(source.size());
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), source.size());
    // Makes the compiler assume that the copied memory is read; without it the memcpy could be
    // removed as unused.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
void BM_memcpy_bgra(benchmark::State& state) { memcpy_of(state, bgra()); }
void BM_memcpy_bgr(benchmark::State& state) { memcpy_of(state, bgr()); }
void BM_memcpy_indices(benchmark::State& state) { memcpy_of(state, indices()); }

// The pixel encoder on TGA-order values of `size` bytes: given them in SSH
// order (exchanged once, before the clock runs) it writes them back in TGA
// order.
void encode_pixels(benchmark::State& state, const Bytes& tgaOrder, std::size_t size) {
  const Bytes input = fixtures::exchange_red_blue(tgaOrder, size);
  // Allocated once, outside the timed loop, at twice the input's size.
  Bytes out(2 * input.size());
  std::uint32_t result = 0;
  for (auto _ : state) {
    result = rle_encode_in_tga_order(out, input, size, size, input.size());
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  // NotSmaller is a marker, not a length, so it must be tested before the division and is shown as
  // 1.0. A result of 33554432 from 67108864 input bytes would show 0.5.
  state.counters["ratio"] = result == NotSmaller ? 1.0 : double(result) / double(input.size());
}
void BM_rle_encode_bgra(benchmark::State& state) { encode_pixels(state, bgra(), 4); }
void BM_rle_encode_bgr(benchmark::State& state) { encode_pixels(state, bgr(), 3); }

// Every index equally likely, each byte on its own: raw packets to the end,
// "not smaller".
const Bytes& random_indices() {
  static const Bytes b = [] {
    Bytes out(std::size_t{kSide} * kSide);
    // The start value is fixed, so each run encodes the same bytes. It must not be 0: the shifts
    // and exclusive-ors below would then yield 0 for ever.
    std::uint32_t x = 2463534242u;
    for (auto& v : out) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      v = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
  }();
  return b;
}

void encode_indices(benchmark::State& state, const Bytes& input) {
  // The encoder works on a copy, which keeps the shared static input unchanged for other callers.
  Bytes work = input;
  Bytes out(2 * work.size());
  TgaWorkArea area;
  std::uint16_t colours = 0;
  std::uint32_t result = 0;
  for (auto _ : state) {
    result = rle_encode_indices(out, work, 24, colours, area, 256);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * work.size()));
  state.counters["ratio"] = result == NotSmaller ? 1.0 : double(result) / double(work.size());
}
void BM_rle_encode_indices(benchmark::State& state) { encode_indices(state, indices()); }
void BM_rle_encode_indices_random(benchmark::State& state) { encode_indices(state, random_indices()); }

// A texture loaded and prepared as the driver does, for one mode's writer.
struct Prepared {
  // Texture and sink live together for one benchmark run, so the byte count starts at 0 each time.
  SshTexture texture;
  CountingSink sink;
};
// Measures write_tga alone: reading the texture and both preparations happen once, before the
// loop.
void writer(benchmark::State& state, const Bytes& ssh, OutputMode mode) {
  Prepared p;
  grim::MemorySource source(ssh);
  grim::SilentConsole console;
  // The order matters: || stops at the first failure, so the work pixels are prepared only for a
  // texture that was read, and the pack buffer only after them. Note that read_ssh_texture signals
  // failure with 0, while the others return a status.
  if (read_ssh_texture(p.texture, source, "bench", console) == 0 || !prepare_work_pixels(p.texture).ok() ||
      !prepare_pack_buffer(p.texture, mode).ok()) {
    state.SkipWithError("texture refused");
    return;
  }
  TgaWorkArea work;
  for (auto _ : state) write_tga(p.texture, mode, work, p.sink);
  // Throughput is counted on the texture's pixel bytes, not on the output, so modes that write
  // files of different sizes remain comparable.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.texture.pixelBytes));
  // The sink adds up over all iterations, so the division gives the size of one file: 3 iterations
  // with 300 bytes written in total show 100.
  state.counters["out_bytes"] = double(p.sink.written) / double(state.iterations());
}
// Built once and shared by the three 32-bit writer benchmarks, which differ only in the output
// mode.
const Bytes& ssh32() {
  static const Bytes b = fixtures::make_ssh(fixtures::ssh_32bit(picture()));
  return b;
}
const Bytes& ssh8() {
  // Quantised first, as the 8-bit texture is paletted.
  static const Bytes b = fixtures::make_ssh(fixtures::ssh_8bit(fixtures::quantise_332(picture())));
  return b;
}
void BM_write_shrunk_32bit(benchmark::State& s) { writer(s, ssh32(), OutputMode::Shrink); }
void BM_write_as_is_32bit(benchmark::State& s) { writer(s, ssh32(), OutputMode::AsIs); }
void BM_write_upside_down_32bit(benchmark::State& s) { writer(s, ssh32(), OutputMode::TruecolorUpsideDown); }
void BM_write_shrunk_8bit(benchmark::State& s) { writer(s, ssh8(), OutputMode::Shrink); }
void BM_write_as_is_8bit(benchmark::State& s) { writer(s, ssh8(), OutputMode::AsIs); }
void BM_write_upside_down_8bit(benchmark::State& s) { writer(s, ssh8(), OutputMode::TruecolorUpsideDown); }

// Benchmarks run in the order of registration, so each memcpy is reported just before the encoder
// that reads the same input.
BENCHMARK(BM_memcpy_bgra)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rle_encode_bgra)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy_bgr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rle_encode_bgr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy_indices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rle_encode_indices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rle_encode_indices_random)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_shrunk_32bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_as_is_32bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_upside_down_32bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_shrunk_8bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_as_is_8bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_upside_down_8bit)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
