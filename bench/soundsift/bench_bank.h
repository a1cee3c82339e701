#pragma once

// The benchmark bank: `entries` entries of `entrySize` bytes of varied data,
// VAG and MP2 by turns, with distinct names.
#include <cstddef>
#include <string>

#include "sdt_fixtures.h"

namespace soundsift::bench {

inline fixtures::BankPlan bench_plan(std::size_t entries, std::size_t entrySize, fixtures::Layout layout) {
  fixtures::BankPlan plan{.layout = layout, .entries = {}};
  plan.entries.reserve(entries);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < entries; ++i) {
    fixtures::Entry entry{.name = "SND" + std::to_string(i) + ".X",
                          .formatCode = i % 2 == 0 ? fixtures::kVag : fixtures::kMp2,
                          .sampleRate = 22050,
                          .data = fixtures::Bytes(entrySize)};
    for (auto& byte : entry.data) {
      state = state * 1103515245u + 12345u;
      byte = static_cast<std::uint8_t>(state >> 24);
    }
    plan.entries.push_back(std::move(entry));
  }
  return plan;
}

}  // namespace soundsift::bench
