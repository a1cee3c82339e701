#include "sdt/bank_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "bytes/byte_fields.h"

namespace sdt {
namespace {

constexpr std::uint64_t kLargestBank = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kDataSizeField = 4;
constexpr std::size_t kSampleRateField = 0x18;

// True when the data of entry `index` shares a byte with another entry's data
// or header, so that writing over it would change that entry too.
bool shares_bytes(const std::vector<BankEntryPlace>& entries, std::size_t index) {
  const std::uint64_t start = entries[index].data_at;
  const std::uint64_t end = start + entries[index].header.dataSize;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i == index) continue;
    const auto overlaps = [&](std::uint64_t from, std::uint64_t size) { return from < end && start < from + size; };
    if (overlaps(entries[i].data_at, entries[i].header.dataSize) ||
        overlaps(entries[i].header_at, kEntryHeaderSize))
      return true;
  }
  return false;
}

// Writes entry `index`'s new data into `bank` (a copy of `original`, grown
// by the updates before it): over the old data when it fits there alone,
// else behind the end. False when it cannot be held.
bool apply_update(std::span<const std::uint8_t> original, const BankWalk& walk, std::size_t index,
                  const EntryUpdate& update, std::vector<std::uint8_t>& bank, RebuildFault& fault) {
  const BankEntryPlace& entry = walk.entries[index];
  const auto old_data = original.subspan(entry.data_at, entry.header.dataSize);
  const std::uint16_t rate = update.rate.value_or(entry.header.sampleRate);
  if (std::equal(old_data.begin(), old_data.end(), update.data.begin(), update.data.end()) &&
      rate == entry.header.sampleRate)
    return true;
  if (update.data.size() > kLargestBank) {
    fault.kind = RebuildFailure::data_too_large;
    fault.entry = index;
    return false;
  }
  const auto new_size = static_cast<std::uint32_t>(update.data.size());
  std::uint64_t header_at = entry.header_at;
  if (update.data.size() == entry.header.dataSize && !shares_bytes(walk.entries, index)) {
    std::copy(update.data.begin(), update.data.end(), bank.begin() + static_cast<std::ptrdiff_t>(entry.data_at));
  } else {
    const bool inline_headers = walk.layout == BankLayout::InlineHeaders;
    const std::uint64_t header_bytes = inline_headers ? kEntryHeaderSize : 0;
    if (header_bytes + update.data.size() > kLargestBank - bank.size()) {
      fault.kind = RebuildFailure::bank_too_large;
      return false;
    }
    const auto end = static_cast<std::uint32_t>(bank.size());
    if (inline_headers) {
      // The header travels with its data; the old one stays where it was, unreferenced.
      bank.insert(bank.end(), original.begin() + static_cast<std::ptrdiff_t>(entry.header_at),
                  original.begin() + static_cast<std::ptrdiff_t>(entry.header_at + kEntryHeaderSize));
      header_at = end;
    }
    grim::store_le32(bank, 4 + 4 * index, end);
    bank.insert(bank.end(), update.data.begin(), update.data.end());
  }
  grim::store_le32(bank, header_at + kDataSizeField, new_size);
  grim::store_le16(bank, header_at + kSampleRateField, rate);
  return true;
}

}  // namespace

bool rebuild_bank(std::span<const std::uint8_t> original, std::span<const EntryUpdate> updates,
                  std::vector<std::uint8_t>& bank, RebuildFault& fault) {
  fault = {};
  grim::MemorySource source(original);
  BankWalk walk;
  walk_bank(source, walk);
  fault.walk = first_fault(walk);
  if (fault.walk.kind != BankFault::none) {
    fault.kind = RebuildFailure::damaged;
    return false;
  }
  const std::vector<BankEntryPlace>& entries = walk.entries;
  if (updates.size() != entries.size()) {
    fault.kind = RebuildFailure::count_differs;
    fault.entries = entries.size();
    fault.updates = updates.size();
    return false;
  }
  bank.assign(original.begin(), original.end());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!updates[i].replace) continue;
    if (!apply_update(original, walk, i, updates[i], bank, fault)) return false;
  }
  return true;
}

}  // namespace sdt
