#include "png_rows.h"

#include <algorithm>
#include <bit>

namespace png {

// The integer part from the highest set bit, the fraction bit by bit from
// squaring the mantissa.
std::uint64_t log2_fixed16(std::uint64_t x) {
  if (x == 0) return 0;
  const unsigned whole = static_cast<unsigned>(std::bit_width(x)) - 1;
  constexpr unsigned kOne = 30;  // the mantissa in [1, 2) with 30 fraction bits
  std::uint64_t mantissa = whole >= kOne ? x >> (whole - kOne) : x << (kOne - whole);
  std::uint64_t result = std::uint64_t{whole} << 16;
  for (unsigned bit = 15; bit < 16; --bit) {
    mantissa = (mantissa * mantissa) >> kOne;
    if (mantissa >= (std::uint64_t{2} << kOne)) {
      mantissa >>= 1;
      result |= std::uint64_t{1} << bit;
    }
  }
  return result;
}

namespace {

// Counts above this are rare enough (rows of more than 350,000 bytes) to be
// computed when met.
constexpr std::size_t kLargestTable = std::size_t{1} << 20;

}  // namespace

LogTable::LogTable(std::size_t rowBytes) {
  const std::size_t largest = std::min<std::size_t>(rowBytes * (1 + kPreviousRowWeight), kLargestTable);
  table_.resize(largest + 1);
  for (std::size_t x = 0; x < table_.size(); ++x) table_[x] = static_cast<std::uint32_t>(log2_fixed16(x));
}

RowChooser::RowChooser(std::size_t rowBytes) {
  for (auto& row : filtered) row.resize(rowBytes);
}

void filter_row(Filter filter, std::span<const std::uint8_t> row, std::span<const std::uint8_t> above,
                std::size_t bpp, std::uint8_t* out) {
  const std::uint8_t* r = row.data();
  const std::uint8_t* b = above.data();
  const std::size_t n = row.size();
  const std::size_t first = std::min(bpp, n);  // the bytes without a left neighbour
  auto u8 = [](unsigned v) { return static_cast<std::uint8_t>(v); };
  switch (filter) {
    case kNone:
      std::copy(r, r + n, out);
      return;
    case kSub:
      std::copy(r, r + first, out);
      for (std::size_t i = first; i < n; ++i) out[i] = u8(r[i] - r[i - bpp]);
      return;
    case kUp:
      for (std::size_t i = 0; i < n; ++i) out[i] = u8(r[i] - b[i]);
      return;
    case kAverage:
      for (std::size_t i = 0; i < first; ++i) out[i] = u8(r[i] - (b[i] >> 1));
      for (std::size_t i = first; i < n; ++i) out[i] = u8(r[i] - ((unsigned{r[i - bpp]} + b[i]) >> 1));
      return;
    case kPaeth:
      // With no left neighbour, a = c = 0 and the predictor is b.
      for (std::size_t i = 0; i < first; ++i) out[i] = u8(r[i] - b[i]);
      for (std::size_t i = first; i < n; ++i) {
        const int a = r[i - bpp], up = b[i], c = b[i - bpp];
        // |p - a|, |p - b|, |p - c| for p = a + b - c.
        const int pa = std::abs(up - c), pb = std::abs(a - c), pc = std::abs(a + up - 2 * c);
        const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? up : c);
        out[i] = u8(static_cast<unsigned>(r[i] - predicted));
      }
      return;
  }
}

void count_bytes(std::span<const std::uint8_t> bytes, ByteCounts& counts) {
  // Four partial histograms, so that a run of equal bytes does not wait on
  // its own increments.
  std::array<ByteCounts, 4> part{};
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++part[0][p[i]];
    ++part[1][p[i + 1]];
    ++part[2][p[i + 2]];
    ++part[3][p[i + 3]];
  }
  for (; i < n; ++i) ++part[0][p[i]];
  for (std::size_t v = 0; v < counts.size(); ++v) counts[v] = part[0][v] + part[1][v] + part[2][v] + part[3][v];
}

namespace {

// The sum of the bytes taken as signed values.
std::uint64_t signed_sum(std::span<const std::uint8_t> bytes) {
  std::uint64_t sum = 0;
  for (std::uint8_t v : bytes) sum += v < 128 ? v : 256u - v;
  return sum;
}

// The bits for bytes of `own` counts by the histogram of them and of the
// row before (`previous`, weighed kPreviousRowWeight times; `hasPrevious`
// false: none), in 1/65536 bits.
std::uint64_t histogram_bits(const ByteCounts& own, std::size_t n, const ByteCounts& previous, bool hasPrevious,
                             const LogTable& logs) {
  const std::uint64_t total = n + (hasPrevious ? std::uint64_t{kPreviousRowWeight} * n : 0);
  std::uint64_t bits = n * logs(std::max<std::uint64_t>(total, 1));
  // A count of 0 adds 0 whatever the joint count: no branch on it.
  const std::uint32_t weight = hasPrevious ? kPreviousRowWeight : 0;
  for (std::size_t v = 0; v < own.size(); ++v) bits -= own[v] * logs(own[v] + weight * previous[v]);
  return bits;
}

}  // namespace

void filter_best(std::span<const std::uint8_t> row, std::span<const std::uint8_t> above, std::size_t bpp,
                 PngRowFilter choice, const LogTable& logs, RowChooser& chooser, std::uint8_t* out) {
  const std::size_t n = row.size();
  std::size_t best = 0;
  std::uint64_t bestCost = 0;
  for (std::size_t f = 0; f < kFilterCount; ++f) {
    const auto filtered = std::span(chooser.filtered[f]).first(n);
    filter_row(static_cast<Filter>(f), row, above, bpp, filtered.data());
    std::uint64_t cost = 0;
    if (choice == PngRowFilter::smallest_sum) {
      cost = signed_sum(filtered);
    } else {
      count_bytes(filtered, chooser.counts[f]);
      cost = histogram_bits(chooser.counts[f], n, chooser.previous, chooser.hasPrevious, logs);
    }
    if (f == 0 || cost < bestCost) {
      best = f;
      bestCost = cost;
    }
  }
  out[0] = static_cast<std::uint8_t>(best);
  std::copy_n(chooser.filtered[best].begin(), n, out + 1);
  chooser.previous = chooser.counts[best];
  chooser.hasPrevious = true;
}

}  // namespace png
