#include "sdt/bank_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "bytes/byte_fields.h"
#include "platform/console.h"
#include "sdt/sound_entry.h"

namespace soundsift {
namespace {

constexpr std::uint64_t kLargestBank = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kDataSizeField = 4;
constexpr std::size_t kSampleRateField = 0x18;

bool fits(std::span<const std::uint8_t> bank, std::uint64_t offset, std::uint64_t size) {
  return offset <= bank.size() && size <= bank.size() - offset;
}

std::string entry_label(std::size_t index, const SdtEntryHeader& header) {
  return grim::format_text("entry %zu (%s)", index, grim::printable(name_text(header)).c_str());
}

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

}  // namespace

bool read_bank_entries(std::span<const std::uint8_t> bank, BankLayout& layout,
                       std::vector<BankEntryPlace>& entries, std::string& error) {
  entries.clear();
  grim::MemorySource source(bank);
  if (!probe_sdt_bank(source, layout)) {
    error = "it is not an SDT sound bank";
    return false;
  }
  const std::size_t count = grim::load_le16(bank);
  if (!fits(bank, 4, 4 * std::uint64_t{count})) {
    error = "its offset table reaches past the end of the file";
    return false;
  }
  const std::uint64_t table_headers = 4 + 4 * std::uint64_t{count};
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t offset = grim::load_le32(bank, 4 + 4 * i);
    BankEntryPlace entry;
    entry.header_at = layout == BankLayout::InlineHeaders ? offset : table_headers + kEntryHeaderSize * i;
    if (!fits(bank, entry.header_at, kEntryHeaderSize)) {
      error = grim::format_text("the header of entry %zu reaches past the end of the file", i);
      return false;
    }
    entry.header = parse_entry_header(bank.subspan(entry.header_at).first<kEntryHeaderSize>());
    entry.data_at = layout == BankLayout::InlineHeaders ? entry.header_at + kEntryHeaderSize : offset;
    if (!fits(bank, entry.data_at, entry.header.dataSize)) {
      error = "the data of " + entry_label(i, entry.header) + " reaches past the end of the file";
      return false;
    }
    SoundKind kind;
    if (!sound_kind_for(entry.header.formatCode, kind)) {
      error = grim::format_text("%s has the unknown format code 0x%04X", entry_label(i, entry.header).c_str(),
                                entry.header.formatCode);
      return false;
    }
    entries.push_back(entry);
  }
  return true;
}

bool rebuild_bank(std::span<const std::uint8_t> original, std::span<const EntryUpdate> updates,
                  std::vector<std::uint8_t>& bank, std::string& error) {
  BankLayout layout;
  std::vector<BankEntryPlace> entries;
  if (!read_bank_entries(original, layout, entries, error)) return false;
  if (updates.size() != entries.size()) {
    error = grim::format_text("the bank holds %zu entries, not %zu", entries.size(), updates.size());
    return false;
  }
  bank.assign(original.begin(), original.end());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const EntryUpdate& update = updates[i];
    if (!update.replace) continue;
    const BankEntryPlace& entry = entries[i];
    const auto old_data = original.subspan(entry.data_at, entry.header.dataSize);
    const std::uint16_t rate = update.rate.value_or(entry.header.sampleRate);
    if (std::equal(old_data.begin(), old_data.end(), update.data.begin(), update.data.end()) &&
        rate == entry.header.sampleRate)
      continue;
    if (update.data.size() > kLargestBank) {
      error = entry_label(i, entry.header) + ": the new data is larger than a bank can hold";
      return false;
    }
    const auto new_size = static_cast<std::uint32_t>(update.data.size());
    std::uint64_t header_at = entry.header_at;
    if (update.data.size() == entry.header.dataSize && !shares_bytes(entries, i)) {
      std::copy(update.data.begin(), update.data.end(), bank.begin() + static_cast<std::ptrdiff_t>(entry.data_at));
    } else {
      const std::uint64_t header_bytes = layout == BankLayout::InlineHeaders ? kEntryHeaderSize : 0;
      if (header_bytes + update.data.size() > kLargestBank - bank.size()) {
        error = "the bank would grow past 4 GiB, the most that its 32-bit offsets can address";
        return false;
      }
      const auto end = static_cast<std::uint32_t>(bank.size());
      if (layout == BankLayout::InlineHeaders) {
        // The header travels with its data; the old one stays where it was, unreferenced.
        bank.insert(bank.end(), original.begin() + static_cast<std::ptrdiff_t>(entry.header_at),
                    original.begin() + static_cast<std::ptrdiff_t>(entry.header_at + kEntryHeaderSize));
        header_at = end;
      }
      grim::store_le32(bank, 4 + 4 * i, end);
      bank.insert(bank.end(), update.data.begin(), update.data.end());
    }
    grim::store_le32(bank, header_at + kDataSizeField, new_size);
    grim::store_le16(bank, header_at + kSampleRateField, rate);
  }
  return true;
}

}  // namespace soundsift
