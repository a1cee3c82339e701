#pragma once

// The writer's row filters and the choice of a truecolor row's filter.
//
// Each filter is one loop without a branch on the filter or the position
// (the first pixel of a row, which has no left neighbour, is a loop of its
// own), so that the compiler can keep it in vector registers. The cost of a
// filtered row is the sum of its bytes as signed values, or the bits an
// ideal coder needs for it by a histogram of its bytes together with the
// filtered row before, counted twice (kPreviousRowWeight): deflate codes a
// block of many rows with one set of codes, so a filter whose bytes look
// like the row before's is cheaper than its own histogram says. The bits are
// counted in integers only (log2 in fixed point), so every system chooses
// the same filters.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "png/png.h"

namespace png {

enum Filter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };
inline constexpr std::size_t kFilterCount = 5;

// How much the previous row's filtered bytes weigh in a row's histogram.
inline constexpr std::uint32_t kPreviousRowWeight = 2;

// log2(x) in fixed point with 16 fraction bits, for x >= 1; 0 for x = 0.
std::uint64_t log2_fixed16(std::uint64_t x);

// log2_fixed16 of 0 .. the largest count a histogram of the image's rows
// can hold, from a table made once for an image (read-only after, shared by
// the threads); larger values are computed.
class LogTable {
 public:
  explicit LogTable(std::size_t rowBytes);
  std::uint64_t operator()(std::uint64_t x) const { return x < table_.size() ? table_[x] : log2_fixed16(x); }

 private:
  std::vector<std::uint32_t> table_;
};

using ByteCounts = std::array<std::uint32_t, 256>;

// Writes `row` filtered with `filter` into `out` (row.size() bytes). `above`
// is the row above (all zero for the first row), `bpp` the bytes a pixel.
void filter_row(Filter filter, std::span<const std::uint8_t> row, std::span<const std::uint8_t> above,
                std::size_t bpp, std::uint8_t* out);

// The counts of each byte value in `bytes`.
void count_bytes(std::span<const std::uint8_t> bytes, ByteCounts& counts);

// The filtered rows of one piece of work, and the counts of the row chosen
// last (its histogram weighs in the next row's choice).
struct RowChooser {
  explicit RowChooser(std::size_t rowBytes);
  std::array<std::vector<std::uint8_t>, kFilterCount> filtered;
  std::array<ByteCounts, kFilterCount> counts{};
  ByteCounts previous{};
  bool hasPrevious = false;  // false at the first row of a piece of work
};

// The filter byte and the filtered row (row.size() bytes from out + 1): the
// filter of the lowest cost by `choice`, the first of equals in the order
// None, Sub, Up, Average, Paeth.
void filter_best(std::span<const std::uint8_t> row, std::span<const std::uint8_t> above, std::size_t bpp,
                 PngRowFilter choice, const LogTable& logs, RowChooser& chooser, std::uint8_t* out);

}  // namespace png
