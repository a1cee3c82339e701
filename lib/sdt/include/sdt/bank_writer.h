#pragma once

// Reading a whole bank held in memory entry by entry, and writing a bank again
// with some entries' sound data replaced.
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
#include <string>
#include <vector>

#include "sdt/sdt_bank.h"

namespace soundsift {

struct BankEntryPlace {
  std::uint64_t header_at = 0;  // where the entry's 40-byte header lies
  std::uint64_t data_at = 0;    // where its dataSize bytes of sound data lie
  SdtEntryHeader header;
};

// Every entry of `bank`, in table order. False, with the reason in `error`,
// when the bank fails its check or a header or data range reaches past its end.
bool read_bank_entries(std::span<const std::uint8_t> bank, BankLayout& layout,
                       std::vector<BankEntryPlace>& entries, std::string& error);

struct EntryUpdate {
  bool replace = false;                // false keeps the entry as it is
  std::vector<std::uint8_t> data;      // the new sound data
  std::optional<std::uint16_t> rate;   // a new sampleRate for the header
};

// `original` with the entries that `updates` (one per entry, in table order)
// replace. False, with the reason, when the original fails read_bank_entries,
// the counts differ, or the bank would pass 4 GiB.
bool rebuild_bank(std::span<const std::uint8_t> original, std::span<const EntryUpdate> updates,
                  std::vector<std::uint8_t>& bank, std::string& error);

}  // namespace soundsift
