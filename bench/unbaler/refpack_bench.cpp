// refpack_decode on a real corpus (files from /usr/include and /usr/share/doc,
// each compressed by the test compressor as an archive entry would be),
// beside LZ4_decompress_safe on the same files compressed with LZ4's HC
// compressor. Both report output bytes per second.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "refpack_encoder.h"
#include "unbaler/refpack.h"

namespace {

namespace fs = std::filesystem;
using unbaler::fixtures::Bytes;

constexpr std::size_t kCorpusBytes = 24u << 20;

struct Entry {
  Bytes refpack;
  Bytes lz4;
  std::size_t size = 0;
};

struct Corpus {
  std::vector<Entry> entries;
  std::size_t total = 0;
  std::size_t refpack_total = 0;
  std::size_t lz4_total = 0;
  std::size_t largest = 0;
};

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

// The first 24 MiB of files, taken from the two folders in turn.
const Corpus& corpus() {
  static const Corpus built = [] {
    Corpus c;
    const auto include = files_below("/usr/include");
    const auto doc = files_below("/usr/share/doc");
    for (std::size_t i = 0; c.total < kCorpusBytes && (i < include.size() || i < doc.size()); ++i) {
      for (const auto* list : {&include, &doc}) {
        if (i >= list->size() || c.total >= kCorpusBytes) continue;
        std::ifstream in((*list)[i], std::ios::binary);
        const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (data.empty()) continue;
        Entry e;
        e.size = data.size();
        e.refpack = unbaler::fixtures::refpack_compress(data);
        e.lz4.resize(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(data.size()))));
        const int packed = LZ4_compress_HC(reinterpret_cast<const char*>(data.data()),
                                           reinterpret_cast<char*>(e.lz4.data()), static_cast<int>(data.size()),
                                           static_cast<int>(e.lz4.size()), LZ4HC_CLEVEL_DEFAULT);
        if (packed <= 0) throw std::runtime_error("LZ4 compression failed");
        e.lz4.resize(static_cast<std::size_t>(packed));
        c.total += e.size;
        c.refpack_total += e.refpack.size();
        c.lz4_total += e.lz4.size();
        c.largest = std::max(c.largest, e.size);
        c.entries.push_back(std::move(e));
      }
    }
    if (c.total < 20u << 20) throw std::runtime_error("corpus smaller than 20 MB");
    return c;
  }();
  return built;
}

void report(benchmark::State& state, const Corpus& c, std::size_t packed) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.total));
  state.counters["files"] = static_cast<double>(c.entries.size());
  state.counters["corpus_MB"] = static_cast<double>(c.total) / 1e6;
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(c.total);
}

void BM_RefpackDecode(benchmark::State& state) {
  const Corpus& c = corpus();
  std::vector<std::uint8_t> out(c.largest);
  for (auto _ : state) {
    for (const Entry& e : c.entries) {
      const unbaler::RefpackResult r = unbaler::refpack_decode(e.refpack, std::span(out.data(), e.size));
      if (r.status != unbaler::RefpackStatus::Complete || r.produced != e.size) {
        state.SkipWithError("RefPack decoding failed");
        return;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  report(state, c, c.refpack_total);
}

void BM_Lz4DecompressSafe(benchmark::State& state) {
  const Corpus& c = corpus();
  std::vector<std::uint8_t> out(c.largest);
  for (auto _ : state) {
    for (const Entry& e : c.entries) {
      const int got = LZ4_decompress_safe(reinterpret_cast<const char*>(e.lz4.data()),
                                          reinterpret_cast<char*>(out.data()), static_cast<int>(e.lz4.size()),
                                          static_cast<int>(e.size));
      if (got != static_cast<int>(e.size)) {
        state.SkipWithError("LZ4 decoding failed");
        return;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  report(state, c, c.lz4_total);
}

// Compression is test-side only; timed so that the corpus set-up cost is known.
void BM_TestCompressor(benchmark::State& state) {
  const Corpus& c = corpus();
  std::vector<std::uint8_t> original(c.largest);
  const Entry& e = *std::max_element(c.entries.begin(), c.entries.end(),
                                     [](const Entry& a, const Entry& b) { return a.size < b.size; });
  unbaler::refpack_decode(e.refpack, std::span(original.data(), e.size));
  for (auto _ : state) {
    benchmark::DoNotOptimize(unbaler::fixtures::refpack_compress(std::span(original.data(), e.size)));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * e.size));
}

}  // namespace

BENCHMARK(BM_RefpackDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4DecompressSafe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TestCompressor)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
