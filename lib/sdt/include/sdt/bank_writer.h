#pragma once

// Writing a bank again with some entries' sound data replaced.
//
// A rebuilt bank keeps the original's bytes: its layout, its offset table,
// every header (names, format codes, the 12 tail bytes) and every entry that
// is not replaced, each where it was. Replaced data of the same size goes
// where the old data lay, unless other entries share those bytes; any other
// goes behind the original's end, with the entry's offset and its header's
// dataSize (and sampleRate, when given) changed to match. In the inline
// layout, where the data must follow its header, a moved entry gets a copy of
// its header behind the end too. So a bank rebuilt with no entry changed is
// the original byte for byte.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sdt/bank_walker.h"

namespace sdt {

struct EntryUpdate {
  bool replace = false;                // false keeps the entry as it is
  std::vector<std::uint8_t> data;      // the new sound data
  std::optional<std::uint16_t> rate;   // a new sampleRate for the header
};

// Why a bank could not be rebuilt.
enum class RebuildFailure : std::uint8_t {
  none,
  damaged,         // the original's walk has a fault (`walk`)
  count_differs,   // `updates` holds another number of entries than the bank
  data_too_large,  // an entry's new data is larger than a bank can hold
  bank_too_large,  // the bank would pass 4 GiB, the most that its 32-bit offsets can address
};

struct RebuildFault {
  RebuildFailure kind = RebuildFailure::none;
  WalkFault walk;            // damaged: the original's first fault
  std::size_t entry = 0;     // data_too_large: the entry's index
  std::size_t entries = 0;   // count_differs: the bank's entries
  std::size_t updates = 0;   // count_differs: the updates given
};

// `original` with the entries that `updates` (one per entry, in table order)
// replace. False, with the fault, when the original's walk finds a fault,
// the counts differ, or the bank would pass 4 GiB.
bool rebuild_bank(std::span<const std::uint8_t> original, std::span<const EntryUpdate> updates,
                  std::vector<std::uint8_t>& bank, RebuildFault& fault);

}  // namespace sdt
