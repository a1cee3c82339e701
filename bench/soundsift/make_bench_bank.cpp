// Writes the bank for the whole-program benchmark (scripts/bench-soundsift.sh).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "bench_bank.h"

int main(int argc, char** argv) {
  // The count is tested first, so argv[4] is read only when present. Any word but the two layouts
  // is refused here, which lets the choice below take everything other than "inline" as the table.
  if (argc != 5 || (std::strcmp(argv[4], "inline") != 0 && std::strcmp(argv[4], "table") != 0)) {
    std::fprintf(stderr, "usage: make_soundsift_bench_bank <path> <entries> <bytes per entry> <inline|table>\n");
    return 1;
  }
  const auto layout = std::strcmp(argv[4], "inline") == 0 ? soundsift::fixtures::Layout::InlineHeaders
                                                          : soundsift::fixtures::Layout::HeaderTable;
  // strtoul yields 0 for text that is not a number, which asks for a bank without entries or for
  // entries without data.
  const auto plan = soundsift::bench::bench_plan(std::strtoul(argv[2], nullptr, 10),
                                                 std::strtoul(argv[3], nullptr, 10), layout);
  const auto bank = soundsift::fixtures::build_bank(plan);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bank.bytes.data()), static_cast<std::streamsize>(bank.bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu entries, %zu bytes\n", argv[1], plan.entries.size(), bank.bytes.size());
  return 0;
}
