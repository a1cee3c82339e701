/*
 * Computes the write limit for an input's size.
 */
#include "bytes/output_budget.h"

#include <limits>

namespace grim {

std::uint64_t output_budget_for(std::uint64_t input_size) {
  constexpr std::uint64_t kBase = std::uint64_t{1} << 30;  // 1 GiB
  constexpr std::uint64_t kFactor = 300;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Dividing the maximum instead of multiplying the input keeps this test itself from wrapping.
  if (input_size > (kMax - kBase) / kFactor) return kMax;  // saturates rather than wraps
  return kBase + kFactor * input_size;
}

}  // namespace grim
