// Two banks compared sound by sound: a sound is paired with the sound of the
// same name (the k-th of a name with the k-th), as Soundsift cuts the names.
// A sound changed when its format code, its rate or its data differ; the
// bytes of a header that no reader interprets count only for the bank.

#include <algorithm>

#include "bytes/text.h"
#include "grimkit/diff_items.h"
#include "grimkit/entries.h"
#include "grimkit/text.h"

namespace grimkit {

namespace {

const char* layout_name(sdt::BankLayout layout) {
  return layout == sdt::BankLayout::InlineHeaders ? "inline" : "table";
}

const char* format_name(const BankEntry& entry) { return entry.vag ? "vag" : "mp2"; }

std::string number(std::uint64_t value) { return std::to_string(value); }

std::string json_sound(const BankEntry& entry) {
  return json_object({json_field("format", json_string(format_name(entry))), json_field("rate", number(entry.rate)),
                      json_field("bytes", number(entry.data.size()))});
}

// "vag, 22050 Hz, 512 bytes", what an added or removed sound is.
std::string sound_summary(const BankEntry& entry) {
  return grim::format_text("%s, %u Hz, ", format_name(entry), static_cast<unsigned>(entry.rate)) +
         bytes_text(entry.data.size());
}

// What changed in a sound found in both banks, as the text's parts; empty
// when nothing did.
std::vector<std::string> sound_changes(const BankEntry& a, const BankEntry& b) {
  std::vector<std::string> parts;
  if (a.header.formatCode != b.header.formatCode) {
    if (a.vag != b.vag)
      parts.push_back(std::string(format_name(a)) + " -> " + format_name(b));
    else
      parts.push_back(grim::format_text("format code 0x%04X -> 0x%04X", static_cast<unsigned>(a.header.formatCode),
                                        static_cast<unsigned>(b.header.formatCode)));
  }
  if (a.rate != b.rate) parts.push_back(number(a.rate) + " -> " + number(b.rate) + " Hz");
  const bool same_data = std::ranges::equal(a.data, b.data);
  if (!parts.empty() || !same_data)
    parts.push_back(number(a.data.size()) + " -> " + number(b.data.size()) + " bytes");
  return parts;
}

void describe_sound_pair(const BankEntry* a, const BankEntry* b, const ItemPair& pair, ContentDiff& diff) {
  const BankEntry& shown = b != nullptr ? *b : *a;
  std::string detail;
  if (a == nullptr || b == nullptr) {
    detail = sound_summary(shown);
  } else {
    for (const std::string& part : sound_changes(*a, *b)) detail += (detail.empty() ? "" : ", ") + part;
    if (detail.empty()) return;
  }
  std::vector<std::string> json = {json_field("change", json_string(change_word(pair))),
                                   json_field("name", json_string(shown.name))};
  if (a != nullptr) json.push_back(json_field("a", json_sound(*a)));
  if (b != nullptr) json.push_back(json_field("b", json_sound(*b)));
  diff.lines.push_back(change_column(pair) + " sound " + grim::printable(shown.name) + ": " + detail);
  diff.json_items.push_back(json_object(json));
}

// A damaged sound in either bank: a trouble, and the item that says so.
bool damaged_sound(const BankEntry* entry, DiffSide side, ContentDiff& diff) {
  if (entry == nullptr || entry->error.empty()) return false;
  diff.troubles.push_back({side, grim::printable(entry->name) + ": " + entry->error});
  diff.json_items.push_back(json_error_item(json_field("name", json_string(entry->name)), side, entry->error));
  return true;
}

bool list_sounds(std::span<const std::uint8_t> bank, DiffSide side, sdt::BankLayout& layout,
                 std::vector<BankEntry>& entries, std::vector<std::string>& keys, ContentDiff& diff) {
  std::string error;
  if (!list_bank(bank, layout, entries, error)) {
    diff.refuse(side, error);
    return false;
  }
  for (const BankEntry& entry : entries) keys.push_back(entry.name);
  return true;
}

}  // namespace

ContentDiff diff_banks(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  ContentDiff diff("bank", "entries", "changed other bytes (every sound is the same)");
  sdt::BankLayout layout_a{};
  sdt::BankLayout layout_b{};
  std::vector<BankEntry> entries_a;
  std::vector<BankEntry> entries_b;
  std::vector<std::string> keys_a;
  std::vector<std::string> keys_b;
  const bool read_a = list_sounds(a, DiffSide::a, layout_a, entries_a, keys_a, diff);
  const bool read_b = list_sounds(b, DiffSide::b, layout_b, entries_b, keys_b, diff);
  if (!read_a || !read_b) return diff;
  const std::string layouts = json_object({json_field("a", json_string(layout_name(layout_a))),
                                           json_field("b", json_string(layout_name(layout_b)))});
  diff.json_fields.push_back(json_field("layout", layouts));
  if (layout_a != layout_b)
    diff.lines.push_back(std::string("changed layout: ") + layout_name(layout_a) + " -> " + layout_name(layout_b));
  for (const ItemPair& pair : pair_in_merged_order(keys_a, keys_b)) {
    const BankEntry* entry_a = pair.a ? &entries_a[*pair.a] : nullptr;
    const BankEntry* entry_b = pair.b ? &entries_b[*pair.b] : nullptr;
    const bool damaged_a = damaged_sound(entry_a, DiffSide::a, diff);
    if (damaged_sound(entry_b, DiffSide::b, diff) || damaged_a) continue;
    describe_sound_pair(entry_a, entry_b, pair, diff);
  }
  return diff;
}

}  // namespace grimkit
