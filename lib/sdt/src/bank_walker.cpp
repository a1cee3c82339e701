/*
 * Places a bank's entries by loading its tables once and then answering for one index at a time,
 * with faults returned as values. start() must succeed before place(), which depends on the count
 * and tables it loads, and read_data() takes a place that carries no fault. walk_bank() runs
 * start() and place() tolerantly over a whole bank and adds the format check, without reading
 * sound data; first_fault() then reduces the result to one fault.
 */
#include "sdt/bank_walker.h"

#include <array>

#include "bytes/byte_fields.h"
#include "sdt/sound_entry.h"

namespace sdt {

WalkFault BankWalker::fault_of(BankFault kind, std::size_t entry, std::uint64_t at, std::uint64_t size) const {
  return {.kind = kind, .count = count_, .entry = entry, .at = at, .size = size};
}

// Reads one of the bank's tables whole, `size` bytes from `at`, into a buffer
// of exactly that size, taken only once the bank is known to hold them.
bool BankWalker::read_table(std::uint64_t at, std::uint64_t size, BankFault kind, grim::ByteBuffer& table,
                            WalkFault& fault) {
  // Filled in before the checks, so that each failure below only adds how the bytes were missing;
  // success clears it again.
  fault = fault_of(kind, 0, at, size);
  if (!grim::range_fits(bank_.size(), at, size)) {
    fault.how = Shortfall::past_end;
    // The first entry whose header the bank does not hold whole.
    if (kind == BankFault::headers_cut && at <= bank_.size()) fault.entry = (bank_.size() - at) / kEntryHeaderSize;
    return false;
  }
  if (!table.allocate(static_cast<std::size_t>(size))) {
    fault.how = Shortfall::no_memory;
    return false;
  }
  if (!bank_.read_exact(at, table.span())) {
    fault.how = Shortfall::read_short;
    fault.system_error = bank_.last_short_read().error;
    return false;
  }
  fault = {};
  return true;
}

// A tolerant walk's header table that the bank holds only in part: the
// headers it holds whole are read, the entries behind them are cut.
bool BankWalker::read_cut_headers(std::uint64_t at, WalkFault& fault) {
  // fault.entry is the number of whole headers here. With 3 entries the table starts at 16; a
  // 100-byte bank gives (100 - 16) / 40 = 2, so 80 bytes are read and entry 2 is the first one
  // cut.
  const std::uint64_t whole = fault.entry * std::uint64_t{kEntryHeaderSize};
  return headers_.allocate(static_cast<std::size_t>(whole)) && bank_.read_exact(at, headers_.span());
}

bool BankWalker::start(WalkFault& fault) {
  std::array<std::uint8_t, 4> first{};
  if (!bank_.read_exact(0, first)) {
    fault = fault_of(BankFault::count_unread, 0, 0, first.size());
    fault.how = Shortfall::read_short;
    fault.system_error = bank_.last_short_read().error;
    return false;
  }
  count_ = grim::load_le16(first);
  if (!read_table(4, 4 * std::uint64_t{count_}, BankFault::offsets_cut, offsets_, fault)) return false;
  if (layout_ != BankLayout::HeaderTable) return true;
  const std::uint64_t headers_at = 4 + 4 * std::uint64_t{count_};
  if (read_table(headers_at, kEntryHeaderSize * std::uint64_t{count_}, BankFault::headers_cut, headers_, fault))
    return true;
  // Only a bank too small for the table lets a tolerant walk go on; a failed read or allocation
  // ends it in both modes. The fault stays set when the walk goes on, which is how the caller
  // learns of the cut.
  if (mode_ == WalkMode::strict || fault.how != Shortfall::past_end) return false;
  return read_cut_headers(headers_at, fault);
}

BankEntryPlace BankWalker::place(std::size_t index) {
  BankEntryPlace entry;
  entry.index = index;
  // Needs the table start() loaded, which holds exactly 4 × entryCount bytes, so index must be
  // below count().
  const std::uint32_t offset = grim::load_le32(offsets_.span(), 4 * index);
  if (layout_ == BankLayout::InlineHeaders) {
    entry.header_at = offset;
    std::array<std::uint8_t, kEntryHeaderSize> bytes{};
    if (!bank_.read_exact(offset, bytes)) {
      // Read without a look at the size first, as a file cut or grown since
      // it was opened may still answer.
      entry.fault = fault_of(BankFault::header_cut, index, offset, kEntryHeaderSize);
      entry.fault.how = grim::range_fits(bank_.size(), offset, kEntryHeaderSize) ? Shortfall::read_short
                                                                                  : Shortfall::past_end;
      entry.fault.system_error = bank_.last_short_read().error;
      return entry;
    }
    entry.header = parse_entry_header(bytes);
    // Added in 64 bits: an offset close to 4 GiB plus 40 would wrap in 32 and seem to lie near the
    // bank's start.
    entry.data_at = std::uint64_t{offset} + kEntryHeaderSize;
  } else {
    entry.header_at = 4 + 4 * std::uint64_t{count_} + kEntryHeaderSize * std::uint64_t{index};
    entry.data_at = offset;
    // Held against the headers loaded, not the bank's size, as after a tolerant start() they may
    // stop early. The fault keeps its default, past_end.
    if (!grim::range_fits(headers_.size(), kEntryHeaderSize * std::uint64_t{index}, kEntryHeaderSize)) {
      entry.fault = fault_of(BankFault::header_cut, index, entry.header_at, kEntryHeaderSize);
      return entry;
    }
    entry.header = parse_entry_header(headers_.span().subspan(kEntryHeaderSize * index).first<kEntryHeaderSize>());
  }
  if (!grim::range_fits(bank_.size(), entry.data_at, entry.header.dataSize))
    entry.fault = fault_of(BankFault::data_cut, index, entry.data_at, entry.header.dataSize);
  return entry;
}

bool BankWalker::read_data(const BankEntryPlace& entry, grim::ByteBuffer& data, WalkFault& fault) {
  fault = fault_of(BankFault::data_cut, entry.index, entry.data_at, entry.header.dataSize);
  if (!grim::range_fits(bank_.size(), entry.data_at, entry.header.dataSize)) return false;
  if (!data.allocate(entry.header.dataSize)) {
    fault.how = Shortfall::no_memory;
    return false;
  }
  if (!bank_.read_exact(entry.data_at, data.span())) {
    fault.how = Shortfall::read_short;
    fault.system_error = bank_.last_short_read().error;
    return false;
  }
  fault = {};
  return true;
}

bool walk_bank(grim::ByteSource& bank, BankWalk& walk) {
  walk = {};
  if (!probe_sdt_bank(bank, walk.layout)) {
    walk.fault.kind = BankFault::not_a_bank;
    return false;
  }
  BankWalker walker(bank, walk.layout, WalkMode::tolerant);
  if (!walker.start(walk.fault)) return false;
  walk.entries.reserve(walker.count());
  for (std::size_t index = 0; index < walker.count(); ++index) {
    BankEntryPlace entry = walker.place(index);
    SoundKind kind{};
    // A cut header is all zero, so its formatCode means nothing; an entry already at fault keeps
    // that fault.
    if (entry.fault.kind == BankFault::none && !sound_kind_for(entry.header.formatCode, kind)) {
      entry.fault.kind = BankFault::unknown_format;
      entry.fault.count = walker.count();
      entry.fault.entry = index;
      entry.fault.format_code = entry.header.formatCode;
    }
    walk.entries.push_back(entry);
  }
  // Covers the bank's own fault only: true can still come with entries that are cut or of unknown
  // format, so callers need first_fault() or the entries themselves.
  return walk.fault.kind == BankFault::none;
}

WalkFault first_fault(const BankWalk& walk) {
  if (walk.fault.kind != BankFault::none && walk.fault.kind != BankFault::headers_cut) return walk.fault;
  for (const BankEntryPlace& entry : walk.entries)
    if (entry.fault.kind != BankFault::none) return entry.fault;
  return walk.fault;
}

}  // namespace sdt
