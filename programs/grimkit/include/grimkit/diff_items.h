#pragma once

// The pieces of grimkit diff that serve every kind of file: the pairing of
// two lists of items in one merged order, the JSON and text forms of one
// difference, and the comparison of two textures (image by image) or two
// banks (sound by sound), at the top or inside an archive entry.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace grimkit {

// Item `a` of the first list and item `b` of the second, or one of them
// alone: an item of the first list that the second lacks (removed), or one
// of the second that the first lacks (added).
struct ItemPair {
  std::optional<std::size_t> a;
  std::optional<std::size_t> b;
};

// Pairs the items by key: the k-th item of `a` with a key goes with the
// k-th item of `b` with that key. The pairs follow `b`'s order; an item of
// `a` that has no partner comes right after the paired item that precedes
// it in `a` (the first ones before everything), so that a removed entry
// stands among its neighbours.
std::vector<ItemPair> pair_in_merged_order(std::span<const std::string> a, std::span<const std::string> b);

enum class DiffSide { a, b };
inline const char* side_name(DiffSide side) { return side == DiffSide::a ? "a" : "b"; }

// A fault found while comparing: which file it is in and its message, the
// item named at its start ("image 1 is truncated: ...", "HELLO: ...").
struct DiffTrouble {
  DiffSide side = DiffSide::a;
  std::string message;
};

// "added", "removed" or "changed" for a pair, padded to one width for the
// text form ("added  " keeps the names in one column).
const char* change_word(const ItemPair& pair);
std::string change_column(const ItemPair& pair);

// "1 byte", "12 bytes".
std::string bytes_text(std::uint64_t count);

// JSON: `"name": value` and `{a, b, ...}`.
std::string json_field(std::string_view name, std::string_view json_value);
std::string json_object(const std::vector<std::string>& fields);
// The item that says what could not be compared: `key` (the item's "path",
// "index" or "name" field), the side and the message.
std::string json_error_item(const std::string& key, DiffSide side, std::string_view message);
// `[item, ...]`: on one line, or (`own_lines`) each item on a line of its own
// at four spaces, as list --json writes its entries.
std::string json_array(const std::vector<std::string>& items, bool own_lines);

// The differences between two files of one kind, item by item.
struct ContentDiff {
  // For files of `kind` ("texture", "bank"), whose items' array is `array`.
  ContentDiff(const char* kind, const char* array, const char* line_for_same_items);

  std::vector<std::string> lines;  // text lines, without indentation or line end
  // The JSON object that describes the pair: its fields ("kind", a bank's
  // "layout") and the array of the items' differences, named `json_array`.
  std::vector<std::string> json_fields;
  const char* json_array;
  std::vector<std::string> json_items;
  std::vector<DiffTrouble> troubles;
  // False when either file cannot be read at all (the reason in `troubles`):
  // nothing else is filled in then.
  bool readable = true;
  // The line for two files whose bytes differ where none of their items does.
  const char* same_items_line;

  // A file that cannot be read at all.
  void refuse(DiffSide side, std::string message) {
    troubles.push_back({side, std::move(message)});
    readable = false;
  }
  // Adds that line when the files' bytes differ and nothing else was found.
  void note_other_bytes(bool bytes_differ) {
    if (bytes_differ && readable && lines.empty() && troubles.empty()) lines.emplace_back(same_items_line);
  }
};

// Two textures, image by image (paired by their
// index): the images added or removed, and each changed one with what changed
// (tag, pixel type, size, palette colours) and how many of its pixels, as
// RGBA, differ.
ContentDiff diff_textures(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// Two banks, sound by sound (paired by name): the
// sounds added or removed, and each one whose format, rate or data changed.
ContentDiff diff_banks(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace grimkit
