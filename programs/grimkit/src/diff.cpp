#include "grimkit/diff.h"

#include <algorithm>

#include "bytes/byte_buffer.h"
#include "bytes/text.h"
#include "grimkit/diff_items.h"
#include "grimkit/entries.h"
#include "grimkit/input.h"
#include "grimkit/text.h"

namespace grimkit {

namespace {

std::string number(std::uint64_t value) { return std::to_string(value); }

// The report as it is being made, and the two files it is about.
struct Diff {
  Diff(const DiffInput& first, const DiffInput& second) : a(first), b(second) {}

  const DiffInput& a;
  const DiffInput& b;
  DiffReport report;
  bool differ = false;
  bool trouble = false;
  // The JSON fields that say what the two files are ("kind", a bank's
  // "layout"), and the array of their differences.
  std::vector<std::string> json_fields;
  const char* json_array_name = "entries";
  std::vector<std::string> json_items;
  // Items about the entry being described that follow its own item.
  std::vector<std::string> after_entry;

  const DiffInput& input(DiffSide side) const { return side == DiffSide::a ? a : b; }

  void line(const std::string& text) {
    report.text += text + "\n";
    differ = true;
  }
  // A message about the file on `side`: "grimkit: PATH: " and `message`.
  void fault(DiffSide side, const std::string& message) {
    report.messages.push_back("grimkit: " + grim::printable(input(side).path) + ": " + message + "\n");
    trouble = true;
  }
  // A message about an archive entry, and the JSON item that says it.
  void entry_fault(DiffSide side, const std::string& path, const std::string& message) {
    fault(side, grim::printable(path) + ": " + message);
    json_items.push_back(json_error_item(json_field("path", json_string(path)), side, message));
  }
};

// The lines, messages and JSON items of two textures or banks; inside an
// archive `entry` is the entry's path as the text shows it, and the lines go
// two spaces in.
void add_content(Diff& diff, const ContentDiff& content, const std::string& entry = {}) {
  const std::string indent = entry.empty() ? "" : "  ";
  const std::string prefix = entry.empty() ? "" : entry + ": ";
  for (const std::string& line : content.lines) diff.line(indent + line);
  for (const DiffTrouble& trouble : content.troubles) diff.fault(trouble.side, prefix + trouble.message);
}

std::string json_archive_side(const ArchiveEntry& entry) {
  return json_object({json_field("size", number(entry.size)), json_field("stored", number(entry.stored)),
                      json_field("method", json_string(entry.refpack ? "refpack" : "stored"))});
}

// A damaged entry on `side`: the message, and the item that says so.
bool damaged_entry(Diff& diff, const ArchiveEntry* entry, DiffSide side) {
  if (entry == nullptr || entry->error.empty()) return false;
  diff.entry_fault(side, entry->path, entry->error);
  return true;
}

// The unpacked bytes of a file entry: its stored bytes, or its stream
// decoded into `owned`.
bool entry_content(Diff& diff, const ArchiveEntry& entry, DiffSide side, std::vector<std::uint8_t>& owned,
                   std::span<const std::uint8_t>& content) {
  content = entry.data;
  if (!entry.refpack) return true;
  std::string error;
  if (unpack_archive_entry(entry, owned, error)) {
    content = owned;
    return true;
  }
  diff.entry_fault(side, entry.path, error);
  return false;
}

// A file entry found in both archives whose content differs: its line and,
// when both sides are textures or both banks, the lines of their items.
void describe_changed_entry(Diff& diff, const ArchiveEntry& a, const ArchiveEntry& b,
                            std::span<const std::uint8_t> content_a, std::span<const std::uint8_t> content_b,
                            std::vector<std::string>& json) {
  const std::string shown = grim::printable(b.path);
  diff.line("changed " + shown + ": " + number(a.size) + " -> " + number(b.size) + " bytes");
  const FileKind kind = detect_kind(content_a);
  if (kind != detect_kind(content_b) || (kind != FileKind::texture && kind != FileKind::bank)) return;
  ContentDiff content = kind == FileKind::texture ? diff_textures(content_a, content_b)
                                                  : diff_banks(content_a, content_b);
  content.note_other_bytes(true);
  add_content(diff, content, shown);
  if (!content.readable) {  // the entry is still changed; what could not be read is said beside it
    for (const DiffTrouble& trouble : content.troubles)
      diff.after_entry.push_back(json_error_item(json_field("path", json_string(b.path)), trouble.side, trouble.message));
    return;
  }
  json.insert(json.end(), content.json_fields.begin(), content.json_fields.end());
  json.push_back(json_field(content.json_array, json_array(content.json_items, false)));
}

// Whether two file entries hold the same content; the stored bytes decide
// when both are stored alike, else the unpacked bytes. On a difference the
// entry is described into `json`.
bool compare_files(Diff& diff, const ArchiveEntry& a, const ArchiveEntry& b, std::vector<std::string>& json) {
  if (a.refpack == b.refpack && a.declared_size == b.declared_size && std::ranges::equal(a.data, b.data))
    return true;
  std::vector<std::uint8_t> owned_a;
  std::vector<std::uint8_t> owned_b;
  std::span<const std::uint8_t> content_a;
  std::span<const std::uint8_t> content_b;
  const bool read_a = entry_content(diff, a, DiffSide::a, owned_a, content_a);
  const bool read_b = entry_content(diff, b, DiffSide::b, owned_b, content_b);
  if (!read_a || !read_b || std::ranges::equal(content_a, content_b)) return true;
  describe_changed_entry(diff, a, b, content_a, content_b, json);
  return false;
}

void describe_entry_pair(Diff& diff, const ArchiveEntry* a, const ArchiveEntry* b, const ItemPair& pair) {
  const bool damaged_a = damaged_entry(diff, a, DiffSide::a);
  if (damaged_entry(diff, b, DiffSide::b) || damaged_a) return;
  const ArchiveEntry& shown = b != nullptr ? *b : *a;
  std::vector<std::string> json = {json_field("change", json_string(change_word(pair))),
                                   json_field("path", json_string(shown.path)),
                                   json_field("type", json_string(shown.folder ? "folder" : "file"))};
  if (a != nullptr && !a->folder) json.push_back(json_field("a", json_archive_side(*a)));
  if (b != nullptr && !b->folder) json.push_back(json_field("b", json_archive_side(*b)));
  std::vector<std::string> content;
  if (a != nullptr && b != nullptr) {
    // One path is a folder on both sides or a file on both: a folder's ends in "/".
    if (shown.folder || compare_files(diff, *a, *b, content)) return;
  } else {
    std::string text = change_column(pair) + " " + grim::printable(shown.path);
    if (!shown.folder) text += ": " + bytes_text(shown.size);
    diff.line(text);
  }
  json.insert(json.end(), content.begin(), content.end());
  diff.json_items.push_back(json_object(json));
  diff.json_items.insert(diff.json_items.end(), diff.after_entry.begin(), diff.after_entry.end());
  diff.after_entry.clear();
}

bool list_side(Diff& diff, DiffSide side, std::vector<ArchiveEntry>& entries, std::vector<std::string>& keys) {
  std::string error;
  if (!list_archive(diff.input(side).bytes, entries, error)) {
    diff.fault(side, error);
    return false;
  }
  for (const ArchiveEntry& entry : entries) keys.push_back(entry.path);
  return true;
}

// Two archives, entry by entry, paired by path. False when either cannot be
// listed at all.
bool diff_archives(Diff& diff) {
  std::vector<ArchiveEntry> entries_a;
  std::vector<ArchiveEntry> entries_b;
  std::vector<std::string> keys_a;
  std::vector<std::string> keys_b;
  const bool listed_a = list_side(diff, DiffSide::a, entries_a, keys_a);
  const bool listed_b = list_side(diff, DiffSide::b, entries_b, keys_b);
  if (!listed_a || !listed_b) return false;
  diff.json_fields = {json_field("kind", json_string("archive"))};
  for (const ItemPair& pair : pair_in_merged_order(keys_a, keys_b))
    describe_entry_pair(diff, pair.a ? &entries_a[*pair.a] : nullptr, pair.b ? &entries_b[*pair.b] : nullptr, pair);
  return true;
}

// Two textures or two banks at the top. False when either cannot be read.
bool diff_contents(Diff& diff, FileKind kind) {
  ContentDiff content = kind == FileKind::texture ? diff_textures(diff.a.bytes, diff.b.bytes)
                                                  : diff_banks(diff.a.bytes, diff.b.bytes);
  content.note_other_bytes(!std::ranges::equal(diff.a.bytes, diff.b.bytes));
  add_content(diff, content);
  if (!content.readable) return false;
  diff.json_fields = content.json_fields;
  diff.json_array_name = content.json_array;
  diff.json_items = content.json_items;
  return true;
}

// Both files a texture, an archive or a bank, and of one kind.
bool check_kinds(Diff& diff, FileKind& kind) {
  kind = detect_kind(diff.a.bytes);
  const FileKind kind_b = detect_kind(diff.b.bytes);
  if (kind == FileKind::unknown) diff.fault(DiffSide::a, kUnknownKindText);
  if (kind_b == FileKind::unknown) diff.fault(DiffSide::b, kUnknownKindText);
  if (diff.trouble) return false;
  if (kind == kind_b) return true;
  const auto article = [](FileKind k) { return k == FileKind::archive ? "an" : "a"; };
  diff.report.messages.push_back(grim::format_text(
      "grimkit: %s is %s %s and %s %s %s: diff compares two files of one kind\n", grim::printable(diff.a.path).c_str(),
      article(kind), kind_name(kind), grim::printable(diff.b.path).c_str(), article(kind_b), kind_name(kind_b)));
  return false;
}

std::string json_document(const Diff& diff) {
  std::vector<std::string> fields = {json_field("a", json_string(diff.a.path)),
                                     json_field("b", json_string(diff.b.path))};
  fields.insert(fields.end(), diff.json_fields.begin(), diff.json_fields.end());
  fields.push_back(json_field(diff.json_array_name, json_array(diff.json_items, true)));
  return json_object(fields) + "\n";
}

}  // namespace

DiffReport diff_files(const DiffInput& a, const DiffInput& b) {
  Diff diff(a, b);
  FileKind kind = FileKind::unknown;
  if (!check_kinds(diff, kind)) {
    diff.report.status = 2;
    return diff.report;
  }
  const bool read = kind == FileKind::archive ? diff_archives(diff) : diff_contents(diff, kind);
  if (!read) {
    diff.report.text.clear();
    diff.report.status = 2;
    return diff.report;
  }
  diff.report.json = json_document(diff);
  diff.report.status = diff.trouble ? 2 : diff.differ ? 1 : 0;
  return diff.report;
}

int run_diff(const Options& options, grim::Console& console) {
  grim::ByteBuffer bytes[2];
  bool loaded = true;
  for (std::size_t k = 0; k < 2; ++k) {
    std::string error;
    if (load_input(options.files[k], bytes[k], error)) continue;
    console.errf("grimkit: %s: %s\n", grim::printable(options.files[k]).c_str(), error.c_str());
    loaded = false;
  }
  if (!loaded) return 2;
  const DiffReport report = diff_files({options.files[0], bytes[0].span()}, {options.files[1], bytes[1].span()});
  console.out(options.json ? report.json : report.text);
  for (const std::string& message : report.messages) console.err(message);
  return report.status;
}

}  // namespace grimkit
