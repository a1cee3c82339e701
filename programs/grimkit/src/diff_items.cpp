/*
 * Pairs the keyed items of two files for a comparison and builds the text and JSON pieces its
 * result is told in. A comparison hands over one key per item, walks the pairs that come back, and
 * uses each pair's positions to find its items again. The JSON helpers join strings that are
 * already JSON, so a caller has to quote its text values first.
 */
#include "grimkit/diff_items.h"

#include <unordered_map>

#include "grimkit/text.h"

namespace grimkit {

// Keeps the order of `b` and puts each unpaired item of `a` behind the paired item it follows
// there. With a = x, y, z and b = y, w the result is x removed, y paired, z removed, w added.
std::vector<ItemPair> pair_in_merged_order(std::span<const std::string> a, std::span<const std::string> b) {
  // The items of `a` under each key, in order, and how many of them are taken.
  struct Waiting {
    std::vector<std::size_t> items;
    std::size_t taken = 0;
  };
  // The keys are views into the strings of `a`, which must stay unchanged while the map is in use.
  std::unordered_map<std::string_view, Waiting> by_key;
  for (std::size_t i = 0; i < a.size(); ++i) by_key[a[i]].items.push_back(i);
  std::vector<std::optional<std::size_t>> partner(b.size());
  std::vector<bool> paired(a.size(), false);
  for (std::size_t j = 0; j < b.size(); ++j) {
    const auto found = by_key.find(b[j]);
    // Once the copies in `a` are used up, a further copy in `b` stays without a partner and counts
    // as added.
    if (found == by_key.end() || found->second.taken == found->second.items.size()) continue;
    const std::size_t i = found->second.items[found->second.taken++];
    partner[j] = i;
    paired[i] = true;
  }
  std::vector<ItemPair> pairs;
  pairs.reserve(a.size() + b.size());
  // The run of unpaired items of `a` from `i` on.
  const auto removed_from = [&](std::size_t i) {
    for (; i < a.size() && !paired[i]; ++i) pairs.push_back({i, std::nullopt});
  };
  // Unpaired items before the first paired one have no predecessor to follow, so they come first.
  removed_from(0);
  for (std::size_t j = 0; j < b.size(); ++j) {
    pairs.push_back({partner[j], j});
    if (partner[j]) removed_from(*partner[j] + 1);
  }
  return pairs;
}

const char* change_word(const ItemPair& pair) {
  if (!pair.a) return "added";
  if (!pair.b) return "removed";
  // Says only that both sides exist; the caller must drop pairs whose contents are equal.
  return "changed";
}

std::string change_column(const ItemPair& pair) {
  std::string word = change_word(pair);
  word.resize(7, ' ');  // the width of "removed" and "changed"
  return word;
}

std::string bytes_text(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// The name goes in unescaped, and the value must already be JSON.
std::string json_field(std::string_view name, std::string_view json_value) {
  std::string field = "\"";
  field.append(name);
  field += "\": ";
  field.append(json_value);
  return field;
}

std::string json_object(const std::vector<std::string>& fields) {
  std::string json = "{";
  for (std::size_t k = 0; k < fields.size(); ++k) json += (k == 0 ? "" : ", ") + fields[k];
  return json + "}";
}

std::string json_error_item(const std::string& key, DiffSide side, std::string_view message) {
  return json_object({key, json_field("side", json_string(side_name(side))), json_field("error", json_string(message))});
}

ContentDiff::ContentDiff(const char* kind, const char* array, const char* line_for_same_items)
    : json_fields{json_field("kind", json_string(kind))}, json_array(array), same_items_line(line_for_same_items) {}

std::string json_array(const std::vector<std::string>& items, bool own_lines) {
  std::string json = "[";
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (own_lines) json += k == 0 ? "\n    " : ",\n    ";
    else if (k > 0) json += ", ";
    json += items[k];
  }
  return json + "]";
}

}  // namespace grimkit
