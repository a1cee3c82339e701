#include "refpack/refpack_encode.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "refpack/refpack.h"

namespace refpack {
namespace {

constexpr std::size_t kHeaderSize = 5;
constexpr std::size_t kShortestCopy = 3;
constexpr std::size_t kLongestCopy = 1028;
constexpr std::size_t kFarthestCopy = 131072;
constexpr std::size_t kLongestRun = 112;

// The stream being written, sized for refpack_encoded_bound up front and a
// few bytes more, so that the short pieces of a command go in as one
// fixed-size block. The bound holds for every stream the encoder makes;
// should it ever not, the buffer grows rather than being written past.
class StreamWriter {
 public:
  StreamWriter(std::vector<std::uint8_t>& bytes, std::size_t bound) : bytes_(bytes) {
    bytes_.assign(bound + kBlock, 0);
  }

  void put(std::uint8_t byte) { put(&byte, 1); }
  void put(const std::uint8_t* from, std::size_t count) {
    make_room(count);
    if (count != 0) std::memcpy(bytes_.data() + at_, from, count);
    at_ += count;
  }
  void put(std::span<const std::uint8_t> from) { put(from.data(), from.size()); }

  // Up to kBlock bytes, of which `count` count.
  void put_short(const std::uint8_t* from, std::size_t count) {
    make_room(kBlock);
    std::memcpy(bytes_.data() + at_, from, kBlock);
    at_ += count;
  }

  void finish() { bytes_.resize(at_); }

 private:
  static constexpr std::size_t kBlock = 8;

  void make_room(std::size_t count) {
    if (count > bytes_.size() - at_) bytes_.resize(std::max(2 * bytes_.size(), at_ + count));
  }

  std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

// Stream bytes of a copy in its smallest form, 0 when no form holds it.
std::size_t copy_cost(std::size_t length, std::size_t distance) {
  if (length <= 10 && distance <= 1024) return length >= 3 ? 2 : 0;
  if (length <= 67 && distance <= 16384) return length >= 4 ? 3 : 0;
  return length >= 5 && length <= kLongestCopy && distance <= kFarthestCopy ? 4 : 0;
}

// Writes all but the last 0-3 of `literals` as runs and returns the rest,
// which ride on the next copy or on the stop command.
std::span<const std::uint8_t> put_runs(StreamWriter& out, std::span<const std::uint8_t> literals) {
  while (literals.size() >= 4) {
    const std::size_t run = std::min(kLongestRun, literals.size() & ~std::size_t{3});
    out.put(refpack_run_command(run));
    out.put(literals.first(run));
    literals = literals.subspan(run);
  }
  return literals;
}

// Writes `literals` (any number) and then a copy in its smallest form; the
// caller has made sure that one holds it.
void put_copy(StreamWriter& out, std::span<const std::uint8_t> literals, std::size_t length, std::size_t distance) {
  if (literals.size() >= 4) literals = put_runs(out, literals);
  RefpackCopyForm form = RefpackCopyForm::Long;
  if (refpack_copy_fits(RefpackCopyForm::Short, length, distance)) {
    form = RefpackCopyForm::Short;
  } else if (refpack_copy_fits(RefpackCopyForm::Medium, length, distance)) {
    form = RefpackCopyForm::Medium;
  }
  // The command and its 0-3 literals as one block.
  std::uint8_t block[8] = {};
  const std::size_t size =
      refpack_pack_copy(form, literals.size(), length, distance, std::span<std::uint8_t, 4>(block, 4));
  for (std::size_t i = 0; i < literals.size(); ++i) block[size + i] = literals[i];
  out.put_short(block, size + literals.size());
}

void put_stop(StreamWriter& out, std::span<const std::uint8_t> literals) {
  literals = put_runs(out, literals);
  out.put(refpack_stop_command(literals.size()));
  out.put(literals);
}

std::uint32_t load32(std::span<const std::uint8_t> data, std::size_t at) {
  std::uint32_t value;
  std::memcpy(&value, data.data() + at, 4);
  return value;
}

// How many bytes from `earlier` on equal those from `at` on, at most `limit`;
// both runs must lie inside `data`.
std::size_t match_length(std::span<const std::uint8_t> data, std::size_t earlier, std::size_t at, std::size_t limit) {
  const std::uint8_t* a = data.data() + earlier;
  const std::uint8_t* b = data.data() + at;
  std::size_t n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; n + 8 <= limit; n += 8) {
      std::uint64_t x, y;
      std::memcpy(&x, a + n, 8);
      std::memcpy(&y, b + n, 8);
      if (x != y) return n + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
    }
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// Level 1: at each position the latest earlier position with the same four
// bytes, taken when it makes a copy; the search steps further ahead the
// longer it finds nothing, so incompressible data passes quickly.
void encode_greedy(std::span<const std::uint8_t> data, StreamWriter& out) {
  constexpr int kHashBits = 12;
  std::vector<std::uint32_t> latest(std::size_t{1} << kHashBits, 0);  // position + 1; 0: none
  const auto slot = [](std::uint32_t prefix) { return (prefix * 2654435761u) >> (32 - kHashBits); };
  std::size_t anchor = 0;  // the first byte not yet written
  std::size_t at = 0;
  while (data.size() >= 4 && at <= data.size() - 4) {
    const std::uint32_t prefix = load32(data, at);
    std::uint32_t& entry = latest[slot(prefix)];
    const std::size_t candidate = entry;
    entry = static_cast<std::uint32_t>(at + 1);
    if (candidate != 0) {
      std::size_t from = candidate - 1;
      const std::size_t distance = at - from;
      if (distance <= kFarthestCopy && load32(data, from) == prefix) {
        std::size_t length = 4 + match_length(data, from + 4, at + 4, std::min(kLongestCopy, data.size() - at) - 4);
        if (copy_cost(length, distance) != 0) {
          // Bytes before the match that match too join it (a longer copy
          // still fits a form).
          while (at > anchor && from > 0 && length < kLongestCopy && data[at - 1] == data[from - 1]) {
            --at;
            --from;
            ++length;
          }
          put_copy(out, data.subspan(anchor, at - anchor), length, distance);
          at += length;
          anchor = at;
          if (at <= data.size() - 4) latest[slot(load32(data, at - 2))] = static_cast<std::uint32_t>(at - 2 + 1);
          continue;
        }
      }
    }
    at += 1 + ((at - anchor) >> 6);
  }
  put_stop(out, data.subspan(anchor));
}

// How deep each of levels 2-9 searches its hash chains, and the match length
// that it takes at once without weighing the shorter ones.
struct ChainLevel {
  int depth;
  std::size_t enough;
};
constexpr ChainLevel kChainLevels[] = {{0, 0},    {0, 0},     {2, 16},    {4, 24},    {8, 32},
                                       {16, 64}, {32, 128}, {64, 256}, {128, 512}, {512, kLongestCopy}};

struct Match {
  std::size_t length = 0;
  std::size_t distance = 0;
};

// Hash chains over 3-byte prefixes in a window of kFarthestCopy positions.
// Both tables are sized for the input, so that small entries do not pay for
// the tables of the largest.
class ChainFinder {
 public:
  explicit ChainFinder(std::span<const std::uint8_t> data)
      : data_(data),
        hash_bits_(std::clamp(static_cast<int>(std::bit_width(data.size())), 10, 16)),
        ring_mask_(std::bit_ceil(std::clamp(data.size(), std::size_t{1}, kFarthestCopy)) - 1),
        head_(std::size_t{1} << hash_bits_, 0),
        previous_(ring_mask_ + 1, 0) {}

  void insert(std::size_t at) {
    if (data_.size() - at < 3) return;
    std::uint32_t& head = head_[slot(at)];
    previous_[at & ring_mask_] = head;
    head = static_cast<std::uint32_t>(at + 1);
  }

  // The copies possible at `at` (which is not inserted yet), each longer
  // than the one before and so farther back; at most `limit` long. Stops at
  // the first of `enough` bytes or more. Returns how many were stored.
  std::size_t find(std::size_t at, std::size_t limit, int depth, std::size_t enough, Match* found) const {
    std::size_t count = 0;
    if (limit < kShortestCopy || data_.size() - at < 3) return 0;
    std::size_t best = kShortestCopy - 1;
    std::uint32_t candidate = head_[slot(at)];
    for (int step = 0; step < depth && candidate != 0; ++step) {
      const std::size_t from = candidate - 1;
      const std::size_t distance = at - from;
      if (distance > kFarthestCopy) break;
      if (data_[from + best] == data_[at + best]) {
        const std::size_t length = match_length(data_, from, at, limit);
        if (length > best) {
          found[count++] = {length, distance};
          best = length;
          if (length >= enough || length == limit) break;
        }
      }
      // Older entries of the ring may have been overwritten by newer
      // positions; the chain only ever leads back.
      const std::uint32_t older = previous_[from & ring_mask_];
      if (older >= candidate) break;
      candidate = older;
    }
    return count;
  }

 private:
  std::size_t slot(std::size_t at) const {
    const std::uint32_t prefix = std::uint32_t{data_[at]} | (std::uint32_t{data_[at + 1]} << 8) |
                                 (std::uint32_t{data_[at + 2]} << 16);
    return (prefix * 2654435761u) >> (32 - hash_bits_);
  }

  std::span<const std::uint8_t> data_;
  int hash_bits_;
  std::size_t ring_mask_;
  std::vector<std::uint32_t> head_;      // prefix slot -> latest position + 1
  std::vector<std::uint32_t> previous_;  // position in the ring -> the one before with its slot, + 1
};

// Stream bytes that literal runs add to `literals` waiting literal bytes:
// all but the last 0-3 go into runs of up to 112, one command byte each.
std::size_t run_overhead(std::size_t literals) {
  return literals < 4 ? 0 : ((literals & ~std::size_t{3}) + kLongestRun - 1) / kLongestRun;
}

// How the cheapest known way reaches a position of a block.
struct Arrival {
  std::uint32_t cost = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t literals = 0;  // waiting literal bytes there (0 after a copy)
  std::uint32_t distance = 0;
  std::uint16_t length = 0;  // of the copy that ends there; 0: a literal byte
};

// Levels 2-9: each block of input parsed for the fewest stream bytes. Every
// position is reached by a literal from the one before or by a copy of any
// length up to the longest found; each step is priced by the bytes it adds
// (a literal: 1, plus a run command for every run it opens; a copy: its
// command). Literals left at a block's end wait for the next block.
void encode_optimal(std::span<const std::uint8_t> data, const ChainLevel& level, StreamWriter& out) {
  constexpr std::size_t kBlock = std::size_t{1} << 18;
  constexpr std::size_t kWeighedLengths = 32;
  ChainFinder finder(data);
  std::vector<Arrival> arrivals(std::min(kBlock, data.size()) + 1);
  struct PlannedCopy {
    std::size_t at;
    Match match;
  };
  std::vector<PlannedCopy> copies;  // of one block, last first
  Match found[kLongestCopy];
  std::size_t anchor = 0;  // the first byte not yet written
  for (std::size_t start = 0; start < data.size(); start += kBlock) {
    const std::size_t size = std::min(kBlock, data.size() - start);
    std::fill(arrivals.begin(), arrivals.begin() + static_cast<std::ptrdiff_t>(size) + 1, Arrival{});
    arrivals[0].cost = 0;
    arrivals[0].literals = static_cast<std::uint32_t>(start - anchor);
    for (std::size_t i = 0; i < size;) {
      const std::size_t at = start + i;
      const Arrival here = arrivals[i];
      const std::size_t count = finder.find(at, std::min(kLongestCopy, size - i), level.depth, level.enough, found);
      finder.insert(at);

      const std::size_t literals = here.literals + std::size_t{1};
      const auto by_literal =
          static_cast<std::uint32_t>(here.cost + 1 + run_overhead(literals) - run_overhead(literals - 1));
      if (by_literal < arrivals[i + 1].cost) arrivals[i + 1] = {by_literal, static_cast<std::uint32_t>(literals), 0, 0};

      // Every length of each copy is weighed up to kWeighedLengths; beyond,
      // only the longest of each form, where the price changes.
      const auto arrive_by_copy = [&](std::size_t length, std::size_t distance) {
        const std::size_t cost = copy_cost(length, distance);
        if (cost == 0) return;
        const auto by_copy = static_cast<std::uint32_t>(here.cost + cost);
        Arrival& there = arrivals[i + length];
        if (by_copy < there.cost)
          there = {by_copy, 0, static_cast<std::uint32_t>(distance), static_cast<std::uint16_t>(length)};
      };
      std::size_t shortest = kShortestCopy;
      for (std::size_t k = 0; k < count; ++k) {
        const std::size_t longest = found[k].length;
        const std::size_t distance = found[k].distance;
        for (std::size_t length = shortest; length <= std::min(longest, kWeighedLengths); ++length)
          arrive_by_copy(length, distance);
        if (shortest <= 67 && longest > 67) arrive_by_copy(67, distance);
        if (longest > kWeighedLengths) arrive_by_copy(longest, distance);
        shortest = longest + 1;
      }
      // A long enough copy is taken as it is: the positions it covers are
      // only entered into the chains.
      if (count != 0 && found[count - 1].length >= level.enough) {
        const std::size_t taken = found[count - 1].length;
        for (std::size_t k = 1; k < taken; ++k) finder.insert(at + k);
        i += taken;
      } else {
        ++i;
      }
    }

    // The cheapest way to the block's end, found backwards, then written
    // forwards: the literals before each copy are the bytes from the anchor
    // to where it starts.
    copies.clear();
    for (std::size_t i = size; i > 0;) {
      const Arrival& a = arrivals[i];
      if (a.length == 0) {
        --i;
      } else {
        i -= a.length;
        copies.push_back({start + i, {a.length, a.distance}});
      }
    }
    for (auto copy = copies.rbegin(); copy != copies.rend(); ++copy) {
      put_copy(out, data.subspan(anchor, copy->at - anchor), copy->match.length, copy->match.distance);
      anchor = copy->at + copy->match.length;
    }
  }
  put_stop(out, data.subspan(anchor));
}

}  // namespace

bool refpack_copy_fits(RefpackCopyForm form, std::size_t length, std::size_t distance) {
  if (distance < 1) return false;
  switch (form) {
    case RefpackCopyForm::Short:
      return length >= 3 && length <= 10 && distance <= 1024;
    case RefpackCopyForm::Medium:
      return length >= 4 && length <= 67 && distance <= 16384;
    case RefpackCopyForm::Long:
      return length >= 5 && length <= kLongestCopy && distance <= kFarthestCopy;
  }
  return false;
}

std::size_t refpack_pack_copy(RefpackCopyForm form, std::size_t literals, std::size_t length, std::size_t distance,
                              std::span<std::uint8_t, 4> command) {
  const std::size_t d = distance - 1;
  switch (form) {
    case RefpackCopyForm::Short:
      command[0] = static_cast<std::uint8_t>(((d >> 8) << 5) | ((length - 3) << 2) | literals);
      command[1] = static_cast<std::uint8_t>(d & 0xFF);
      return 2;
    case RefpackCopyForm::Medium:
      command[0] = static_cast<std::uint8_t>(0x80 | (length - 4));
      command[1] = static_cast<std::uint8_t>((literals << 6) | (d >> 8));
      command[2] = static_cast<std::uint8_t>(d & 0xFF);
      return 3;
    case RefpackCopyForm::Long:
      break;
  }
  const std::size_t l = length - 5;
  command[0] = static_cast<std::uint8_t>(0xC0 | ((d >> 16) << 4) | ((l >> 8) << 2) | literals);
  command[1] = static_cast<std::uint8_t>((d >> 8) & 0xFF);
  command[2] = static_cast<std::uint8_t>(d & 0xFF);
  command[3] = static_cast<std::uint8_t>(l & 0xFF);
  return 4;
}


std::uint8_t refpack_run_command(std::size_t literals) { return static_cast<std::uint8_t>(0xE0 | (literals / 4 - 1)); }

std::uint8_t refpack_stop_command(std::size_t literals) { return static_cast<std::uint8_t>(0xFC | literals); }

std::size_t refpack_encoded_bound(std::size_t size) { return kHeaderSize + size + run_overhead(size) + 1; }

bool refpack_encode(std::span<const std::uint8_t> data, int level, std::vector<std::uint8_t>& stream,
                    RefpackEncodeFault& fault) {
  if (level < kRefpackFastestLevel || level > kRefpackSmallestLevel) {
    fault = {.code = RefpackEncodeCode::bad_level, .level = level};
    return false;
  }
  if (data.size() > kRefpackMaxSize) {
    fault = {.code = RefpackEncodeCode::too_large, .size = data.size()};
    return false;
  }
  StreamWriter out(stream, refpack_encoded_bound(data.size()));
  const auto size = static_cast<std::uint32_t>(data.size());
  const std::uint8_t header[kHeaderSize] = {0x10, 0xFB, static_cast<std::uint8_t>(size >> 16),
                                            static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
  out.put(header, kHeaderSize);
  if (level == kRefpackFastestLevel) {
    encode_greedy(data, out);
  } else {
    encode_optimal(data, kChainLevels[level], out);
  }
  out.finish();
  return true;
}

}  // namespace refpack
