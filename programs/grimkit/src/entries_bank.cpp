#include "grimkit/entries.h"

#include "bytes/byte_source.h"
#include "bytes/text.h"
#include "sdt/sound_entry.h"

namespace grimkit {

namespace {

// Fills everything of `entry` that its header gives, checks its format and
// takes its data, unless the walk found it cut.
void describe_bank_entry(std::span<const std::uint8_t> bank, const sdt::BankEntryPlace& place, BankEntry& entry) {
  const sdt::SdtEntryHeader& header = place.header;
  entry.header = header;
  entry.name = sdt::entry_base_name(header.name);
  entry.rate = header.sampleRate;
  sdt::SoundKind kind{};
  if (!sdt::sound_kind_for(header.formatCode, kind)) {
    entry.file_name = entry.name;
    entry.error = grim::format_text("unknown sound format (field value: 0x%04X)",
                                    static_cast<unsigned>(header.formatCode));
    return;
  }
  entry.vag = kind == sdt::SoundKind::Vag;
  entry.file_name = sdt::entry_file_name(header, kind);
  if (place.fault.kind == sdt::BankFault::data_cut) {
    entry.error = grim::format_text("its %u bytes of sound data reach past the end of the file",
                                    static_cast<unsigned>(header.dataSize));
    return;
  }
  entry.data = bank.subspan(static_cast<std::size_t>(place.data_at), header.dataSize);
}

// The listing's text for a bank that cannot be listed at all.
std::string bank_fault_text(const sdt::WalkFault& fault) {
  switch (fault.kind) {
    case sdt::BankFault::not_a_bank:
      return "not an SDT sound bank";
    case sdt::BankFault::headers_cut:
      return grim::format_text("damaged bank: its header table of %u entries reaches past the end of the file",
                               static_cast<unsigned>(fault.count));
    default:  // offsets_cut; the check has read the entry count
      return grim::format_text("damaged bank: its offset table of %u entries reaches past the end of the file",
                               static_cast<unsigned>(fault.count));
  }
}

std::string entry_label(const sdt::WalkFault& fault, const sdt::BankWalk& walk) {
  const sdt::SdtEntryHeader& header = walk.entries[fault.entry].header;
  return grim::format_text("entry %zu (%s)", fault.entry, grim::printable(sdt::name_text(header)).c_str());
}

}  // namespace

bool list_bank(std::span<const std::uint8_t> bank, sdt::BankLayout& layout, std::vector<BankEntry>& entries,
               std::string& error) {
  entries.clear();
  grim::MemorySource source(bank);
  sdt::BankWalk walk;
  if (!sdt::walk_bank(source, walk)) {
    if (walk.fault.kind != sdt::BankFault::not_a_bank) layout = walk.layout;
    error = bank_fault_text(walk.fault);
    return false;
  }
  layout = walk.layout;
  entries.resize(walk.entries.size());
  for (std::size_t index = 0; index < walk.entries.size(); ++index) {
    const sdt::BankEntryPlace& place = walk.entries[index];
    BankEntry& entry = entries[index];
    if (place.fault.kind != sdt::BankFault::header_cut) {
      describe_bank_entry(bank, place, entry);
      continue;
    }
    // Inline only: a cut header table ends the listing above.
    entry.name = grim::format_text("(entry %u)", static_cast<unsigned>(index + 1));
    entry.error = grim::format_text("its 40-byte header at offset %u lies outside the file",
                                    static_cast<unsigned>(place.fault.at));
  }
  return true;
}

bool walk_bank_to_pack(std::span<const std::uint8_t> bank, sdt::BankWalk& walk, std::string& error) {
  grim::MemorySource source(bank);
  sdt::walk_bank(source, walk);
  const sdt::WalkFault fault = sdt::first_fault(walk);
  if (fault.kind == sdt::BankFault::none) return true;
  error = packing_fault_text(fault, walk);
  return false;
}

std::string packing_fault_text(const sdt::WalkFault& fault, const sdt::BankWalk& walk) {
  switch (fault.kind) {
    case sdt::BankFault::none:
      return {};
    case sdt::BankFault::not_a_bank:
      return "it is not an SDT sound bank";
    case sdt::BankFault::count_unread:
    case sdt::BankFault::offsets_cut:
      return "its offset table reaches past the end of the file";
    case sdt::BankFault::headers_cut:
    case sdt::BankFault::header_cut:
      return grim::format_text("the header of entry %zu reaches past the end of the file", fault.entry);
    case sdt::BankFault::data_cut:
      return "the data of " + entry_label(fault, walk) + " reaches past the end of the file";
    case sdt::BankFault::unknown_format:
      return grim::format_text("%s has the unknown format code 0x%04X", entry_label(fault, walk).c_str(),
                               static_cast<unsigned>(fault.format_code));
  }
  return {};
}

std::string rebuild_fault_text(const sdt::RebuildFault& fault, const sdt::BankWalk& walk) {
  switch (fault.kind) {
    case sdt::RebuildFailure::none:
      return {};
    case sdt::RebuildFailure::damaged:
      return packing_fault_text(fault.walk, walk);
    case sdt::RebuildFailure::count_differs:
      return grim::format_text("the bank holds %zu entries, not %zu", fault.entries, fault.updates);
    case sdt::RebuildFailure::data_too_large:
      return grim::format_text("entry %zu (%s): the new data is larger than a bank can hold", fault.entry,
                               grim::printable(sdt::name_text(walk.entries[fault.entry].header)).c_str());
    case sdt::RebuildFailure::bank_too_large:
      return "the bank would grow past 4 GiB, the most that its 32-bit offsets can address";
  }
  return {};
}

}  // namespace grimkit
