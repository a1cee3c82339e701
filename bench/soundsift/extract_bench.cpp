// In-process cost of the extraction loops: a bank in memory, every file
// handed to an output tree that drops it, so that only reading, checking and naming
// are measured.
#include <benchmark/benchmark.h>

#include "bench_bank.h"
#include "soundsift/bank_extractor.h"

namespace {

using soundsift::fixtures::Layout;

class DroppingTree final : public grim::OutputTree {
 public:
  bool make_folder(std::string_view, std::string&) override { return true; }
  bool create_file(std::string_view, std::string&) override { return true; }
  bool write(std::span<const std::uint8_t> bytes, std::string&) override {
    benchmark::DoNotOptimize(bytes.data());
    return true;
  }
  bool close_file(std::string&) override { return true; }
};

void BM_ExtractBank(benchmark::State& state) {
  const auto layout = state.range(0) == 0 ? Layout::InlineHeaders : Layout::HeaderTable;
  const std::size_t entries = static_cast<std::size_t>(state.range(1));
  const std::size_t entrySize = static_cast<std::size_t>(state.range(2));
  const auto bank = soundsift::fixtures::build_bank(soundsift::bench::bench_plan(entries, entrySize, layout));
  DroppingTree files;
  grim::SilentConsole console;
  for (auto _ : state) {
    grim::MemorySource source(bank.bytes);
    soundsift::BankOutput output{.outputPath = "bench_extracted/", .nameArea = 16, .files = files, .console = console};
    const bool ok = soundsift::extract_bank(source, soundsift::fixtures::sdt_layout(layout), output);
    if (!ok) state.SkipWithError("extraction failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bank.bytes.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries));
}
// layout (0 inline, 1 table), entries, bytes per entry
BENCHMARK(BM_ExtractBank)->Args({0, 2000, 1024})->Args({1, 2000, 1024})->Args({0, 200, 102400})->Args({1, 200, 102400});

}  // namespace

BENCHMARK_MAIN();
