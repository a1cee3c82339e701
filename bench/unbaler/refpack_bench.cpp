// refpack_decode on three corpora, beside the decoder's earlier form (the
// tests' reference), a walk over the commands that copies nothing, and
// LZ4_decompress_safe on the same entries (LZ4 compressed by its HC
// compressor); the decoders report output bytes per second. Then
// refpack_encode at levels 1 and 9 beside LZ4's fast compressor (lz4 -1) and
// its HC compressor at level 12 (lz4 -12) on the same entries; the encoders
// report input bytes per second and the compressed size as "ratio".
//  project: the first 24 MiB of files from /usr/include and /usr/share/doc,
//           one entry per file, as an archive of a real tree holds them;
//  text:    /usr/include's files joined and cut into entries of 16 KiB to 1 MiB;
//  binary:  shared libraries from /usr/lib joined and cut the same way.
// The RefPack entries are made by the test compressor.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "reference/refpack_decode_reference.h"
#include "refpack_encoder.h"
#include "refpack/refpack.h"
#include "refpack/refpack_encode.h"

namespace {

namespace fs = std::filesystem;
using unbaler::fixtures::Bytes;

constexpr std::size_t kCorpusBytes = 24u << 20;

struct Entry {
  Bytes original;
  Bytes refpack;
  Bytes lz4;
};

struct Corpus {
  std::vector<Entry> entries;
  std::size_t total = 0;
  std::size_t refpack_total = 0;
  std::size_t lz4_total = 0;
  std::size_t largest = 0;
};

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<fs::path> files_below(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file() && !it->is_symlink() && it->file_size() > 0 && it->file_size() <= 0xFFFFFF)
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

Corpus compress_all(std::vector<Bytes> originals) {
  Corpus c;
  for (Bytes& data : originals) {
    Entry e;
    e.refpack = unbaler::fixtures::refpack_compress(data);
    e.lz4.resize(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(data.size()))));
    const int packed = LZ4_compress_HC(reinterpret_cast<const char*>(data.data()),
                                       reinterpret_cast<char*>(e.lz4.data()), static_cast<int>(data.size()),
                                       static_cast<int>(e.lz4.size()), LZ4HC_CLEVEL_DEFAULT);
    if (packed <= 0) throw std::runtime_error("LZ4 compression failed");
    e.lz4.resize(static_cast<std::size_t>(packed));
    e.original = std::move(data);
    c.total += e.original.size();
    c.refpack_total += e.refpack.size();
    c.lz4_total += e.lz4.size();
    c.largest = std::max(c.largest, e.original.size());
    c.entries.push_back(std::move(e));
  }
  if (c.total < 20u << 20) throw std::runtime_error("corpus smaller than 20 MB");
  return c;
}

// The first 24 MiB of files, taken from the two folders in turn.
Corpus project_corpus() {
  std::vector<Bytes> originals;
  std::size_t total = 0;
  const auto include = files_below("/usr/include");
  const auto doc = files_below("/usr/share/doc");
  for (std::size_t i = 0; total < kCorpusBytes && (i < include.size() || i < doc.size()); ++i) {
    for (const auto* list : {&include, &doc}) {
      if (i >= list->size() || total >= kCorpusBytes) continue;
      Bytes data = read_file((*list)[i]);
      if (data.empty()) continue;
      total += data.size();
      originals.push_back(std::move(data));
    }
  }
  return compress_all(std::move(originals));
}

// 24 MiB of the files joined, cut into entries whose sizes are spread evenly
// on a log scale from 16 KiB to 1 MiB (a fixed seed: the same cuts every run).
Corpus cut_corpus(const std::vector<fs::path>& files) {
  Bytes joined;
  for (const fs::path& path : files) {
    if (joined.size() >= kCorpusBytes) break;
    const Bytes data = read_file(path);
    joined.insert(joined.end(), data.begin(), data.end());
  }
  joined.resize(std::min(joined.size(), kCorpusBytes));
  std::mt19937 random(20261221);
  std::uniform_real_distribution<double> log_size(std::log(16384.0), std::log(1048576.0));
  std::vector<Bytes> originals;
  for (std::size_t at = 0; at < joined.size();) {
    const auto size = std::min(static_cast<std::size_t>(std::exp(log_size(random))), joined.size() - at);
    originals.emplace_back(joined.begin() + static_cast<std::ptrdiff_t>(at),
                           joined.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  }
  return compress_all(std::move(originals));
}

Corpus text_corpus() { return cut_corpus(files_below("/usr/include")); }

Corpus binary_corpus() {
  std::vector<fs::path> libraries;
  for (const char* name : {"libstdc++.so.6", "libc.so.6", "libcrypto.so.3", "libpython3.11.so.1.0",
                           "libavcodec.so.59", "libLLVM-15.so.1"}) {
    const fs::path path = fs::path("/usr/lib/x86_64-linux-gnu") / name;
    if (fs::exists(path)) libraries.push_back(path);
  }
  return cut_corpus(libraries);
}

const Corpus& corpus(int which) {
  static const Corpus project = project_corpus();
  static const Corpus text = text_corpus();
  static const Corpus binary = binary_corpus();
  return which == 0 ? project : which == 1 ? text : binary;
}

void report(benchmark::State& state, const Corpus& c, std::size_t packed) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.total));
  state.counters["files"] = static_cast<double>(c.entries.size());
  state.counters["corpus_MB"] = static_cast<double>(c.total) / 1e6;
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(c.total);
}

using Decoder = refpack::RefpackResult (*)(std::span<const std::uint8_t>, std::span<std::uint8_t>);

void decode_corpus(benchmark::State& state, int which, Decoder decode) {
  const Corpus& c = corpus(which);
  std::vector<std::uint8_t> out(c.largest);
  for (auto _ : state) {
    for (const Entry& e : c.entries) {
      const std::size_t size = e.original.size();
      const refpack::RefpackResult r = decode(e.refpack, std::span(out.data(), size));
      if (r.status != refpack::RefpackStatus::Complete || r.produced != size) {
        state.SkipWithError("RefPack decoding failed");
        return;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  report(state, c, c.refpack_total);
}

void BM_RefpackDecode(benchmark::State& state, int which) { decode_corpus(state, which, refpack::refpack_decode); }

void BM_RefpackDecodeReference(benchmark::State& state, int which) {
  decode_corpus(state, which, refpack::reference::refpack_decode_reference);
}

// The format's own ceiling: the walk from command to command that any
// decoder makes, with the counts it needs, and nothing copied. What it
// leaves for the copies is what a decoder can at best reach. The walk is
// the decoder's own recipe without the copies and the distance test: a
// byte table of advances and of output counts, the 3-byte form's literals
// from the loaded bytes. It walks the corpus's own streams, which the
// compressor made whole; the last bytes go one test at a time.
struct Walked {
  std::size_t produced = 0;
  std::size_t commands = 0;
};

struct WalkTable {
  std::uint8_t advance[256] = {};
  std::uint16_t made[256] = {};      // literals and length from c0 alone
  std::uint8_t length_mask[256] = {};  // of c3, the 4-byte form's length
  std::uint8_t stop[256] = {};
};

constexpr WalkTable make_walk_table() {
  WalkTable t;
  for (unsigned c0 = 0; c0 < 256; ++c0) {
    unsigned params = 1, literals = 0, length = 0;
    if (c0 < 0x80) {
      params = 2, literals = c0 & 3, length = ((c0 >> 2) & 7) + 3;
    } else if (c0 < 0xC0) {
      params = 3, length = (c0 & 0x3F) + 4;
    } else if (c0 < 0xE0) {
      params = 4, literals = c0 & 3, length = ((c0 & 0x0Cu) << 6) + 5;
      t.length_mask[c0] = 0xFF;
    } else if (c0 < 0xFC) {
      literals = ((c0 & 0x1F) + 1) * 4;
    } else {
      literals = c0 & 3;
      t.stop[c0] = 1;
    }
    t.advance[c0] = static_cast<std::uint8_t>(params + literals);
    t.made[c0] = static_cast<std::uint16_t>(literals + length);
  }
  return t;
}

constexpr WalkTable kWalk = make_walk_table();

Walked walk_commands(const Bytes& stream) {
  Walked w;
  std::size_t at = (stream[0] & 1) ? 8 : 5;
  for (; at + 4 <= stream.size(); ++w.commands) {
    const unsigned c0 = stream[at];
    if (kWalk.stop[c0]) return {w.produced + kWalk.made[c0], w.commands + 1};
    const std::uint32_t v = stream[at] | (std::uint32_t{stream[at + 1]} << 8) |
                            (std::uint32_t{stream[at + 2]} << 16) | (std::uint32_t{stream[at + 3]} << 24);
    const std::size_t more_literals = (v & 0xC0) == 0x80 ? (v >> 14) & 3 : 0;
    w.produced += kWalk.made[c0] + more_literals + ((v >> 24) & kWalk.length_mask[c0]);
    at += more_literals;
    at += kWalk.advance[c0];
  }
  // Only the stop command and its literals can be this near the end.
  if (at < stream.size()) {
    w.produced += kWalk.made[stream[at]];
    ++w.commands;
  }
  return w;
}

void BM_RefpackWalkOnly(benchmark::State& state, int which) {
  const Corpus& c = corpus(which);
  std::size_t commands = 0;
  for (auto _ : state) {
    commands = 0;
    for (const Entry& e : c.entries) {
      const Walked w = walk_commands(e.refpack);
      if (w.produced != e.original.size()) {
        state.SkipWithError("the walk does not add up to the entry");
        return;
      }
      commands += w.commands;
      benchmark::DoNotOptimize(w);
    }
  }
  report(state, c, c.refpack_total);
  state.counters["bytes_per_command"] = static_cast<double>(c.total) / static_cast<double>(commands);
}

void BM_Lz4DecompressSafe(benchmark::State& state, int which) {
  const Corpus& c = corpus(which);
  std::vector<std::uint8_t> out(c.largest);
  for (auto _ : state) {
    for (const Entry& e : c.entries) {
      const int size = static_cast<int>(e.original.size());
      const int got = LZ4_decompress_safe(reinterpret_cast<const char*>(e.lz4.data()),
                                          reinterpret_cast<char*>(out.data()), static_cast<int>(e.lz4.size()), size);
      if (got != size) {
        state.SkipWithError("LZ4 decoding failed");
        return;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  report(state, c, c.lz4_total);
}

void BM_RefpackEncode(benchmark::State& state, int which, int level) {
  const Corpus& c = corpus(which);
  std::vector<std::uint8_t> stream;
  refpack::RefpackEncodeFault fault;
  std::size_t packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (const Entry& e : c.entries) {
      if (!refpack::refpack_encode(e.original, level, stream, fault)) {
        state.SkipWithError("the encoder refused an entry of the corpus");
        return;
      }
      packed += stream.size();
      benchmark::DoNotOptimize(stream.data());
    }
  }
  report(state, c, packed);
}

// LZ4 at its fast compressor (acceleration 1, as lz4 -1) or at an HC level.
void BM_Lz4Compress(benchmark::State& state, int which, int hc_level) {
  const Corpus& c = corpus(which);
  std::vector<char> packed_bytes(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(c.largest))));
  std::size_t packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (const Entry& e : c.entries) {
      const auto* from = reinterpret_cast<const char*>(e.original.data());
      const int size = static_cast<int>(e.original.size());
      const int capacity = static_cast<int>(packed_bytes.size());
      const int got = hc_level == 0 ? LZ4_compress_default(from, packed_bytes.data(), size, capacity)
                                    : LZ4_compress_HC(from, packed_bytes.data(), size, capacity, hc_level);
      if (got <= 0) {
        state.SkipWithError("LZ4 compression failed");
        return;
      }
      packed += static_cast<std::size_t>(got);
      benchmark::DoNotOptimize(packed_bytes.data());
    }
  }
  report(state, c, packed);
}

// Compression is test-side only; timed so that the corpus set-up cost is known.
void BM_TestCompressor(benchmark::State& state) {
  const Corpus& c = corpus(0);
  const Entry& e = *std::max_element(c.entries.begin(), c.entries.end(), [](const Entry& a, const Entry& b) {
    return a.original.size() < b.original.size();
  });
  for (auto _ : state) benchmark::DoNotOptimize(unbaler::fixtures::refpack_compress(e.original));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * e.original.size()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* names[] = {"project", "text", "binary"};
  for (int which = 0; which < 3; ++which) {
    const std::string corpus_name = names[which];
    // Interleaved per corpus, so that the three decoders of one corpus run
    // at nearly the same moments of a busy machine.
    benchmark::RegisterBenchmark(("BM_RefpackDecode/" + corpus_name).c_str(), BM_RefpackDecode, which)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_RefpackDecodeReference/" + corpus_name).c_str(), BM_RefpackDecodeReference,
                                 which)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_RefpackWalkOnly/" + corpus_name).c_str(), BM_RefpackWalkOnly, which)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Lz4DecompressSafe/" + corpus_name).c_str(), BM_Lz4DecompressSafe, which)
        ->Unit(benchmark::kMillisecond);
  }
  for (int which = 0; which < 3; ++which) {
    const std::string corpus_name = names[which];
    benchmark::RegisterBenchmark(("BM_RefpackEncodeLevel1/" + corpus_name).c_str(), BM_RefpackEncode, which, 1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Lz4CompressFast/" + corpus_name).c_str(), BM_Lz4Compress, which, 0)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_RefpackEncodeLevel9/" + corpus_name).c_str(), BM_RefpackEncode, which, 9)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Lz4CompressHC12/" + corpus_name).c_str(), BM_Lz4Compress, which, 12)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_TestCompressor", BM_TestCompressor)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
