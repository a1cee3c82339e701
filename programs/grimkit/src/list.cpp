/*
 * Lists the contents of archives, sound banks and textures, as text tables or as JSON. list_bytes
 * detects the kind and hands the bytes to one of three functions, which fill a FileListing with
 * table rows and JSON entries side by side. run_list maps each file through list_file and prints
 * one of the two forms, while list_json does the same for bytes already in memory. A damaged entry
 * is listed with its error and the walk goes on; an error for the whole file replaces its listing.
 */
#include "grimkit/list.h"

#include <functional>
#include <string>
#include <vector>

#include "bytes/byte_buffer.h"
#include "platform/input_file.h"
#include "platform/input_image.h"
#include "grimkit/entries.h"
#include "grimkit/input.h"
#include "vag/mp2_duration.h"
#include "grimkit/text.h"
#include "lnk/references.h"
#include "grimkit/texture_image.h"
#include "vag/vag_adpcm.h"

namespace grimkit {

namespace {

// Stands in a table cell that has no value; JSON leaves the field out or writes null.
constexpr const char* kNone = "-";

// Text columns: every column padded to its widest cell, numbers to the
// right; a last column aligned to the left is not padded.
struct Table {
  // One flag for each column. It also sets the number of columns, so no row may have more cells
  // than this has flags.
  std::vector<bool> right_aligned;
  std::vector<std::vector<std::string>> rows;

  // Takes two passes, since the padding of the first row depends on the widths of all the others.
  // Widths count bytes: in a column 5 wide, "12" gets three spaces in front when aligned to the
  // right.
  std::string render() const {
    std::vector<std::size_t> widths(right_aligned.size(), 0);
    for (const auto& row : rows)
      for (std::size_t column = 0; column < row.size(); ++column)
        widths[column] = std::max(widths[column], row[column].size());
    std::string text;
    for (const auto& row : rows) {
      std::string line;
      for (std::size_t column = 0; column < row.size(); ++column) {
        const std::string& cell = row[column];
        const std::string padding(widths[column] - cell.size(), ' ');
        const bool last = column + 1 == row.size();
        if (column > 0) line += "  ";
        if (right_aligned[column]) line += padding + cell;
        else line += last ? cell : cell + padding;
      }
      text += line + "\n";
    }
    return text;
  }
};

// One FILE's listing in both forms, and the messages about its entries.
struct FileListing {
  std::string path;
  FileKind kind = FileKind::unknown;
  // When this is set, json_file_object writes no entries and run_list prints no table.
  std::string error;           // not empty: the FILE could not be listed at all
  std::string json_layout;     // a bank's "layout" value ("" for the other kinds)
  // Points to a string literal, so it may be copied out and used after the listing is gone.
  const char* json_array = "entries";  // the name of the array of entries ("images" for a texture)
  std::vector<std::string> json_entries;
  Table table;
  std::vector<std::string> entry_errors;  // "ENTRY: message", in entry order
  // Empty when the kind has no such count or the references could not be read, which differs from
  // a count of 0.
  std::optional<std::uint64_t> unreferenced;  // an archive's bytes that no entry references
};

std::string number(std::uint64_t value) { return std::to_string(value); }

// Only the name is quoted here. The value must already be JSON, so strings have to go through
// json_string first.
std::string json_field(const char* name, std::string_view json_value) {
  return json_string(name) + ": " + std::string(json_value);
}

std::string json_object(const std::vector<std::string>& fields) {
  std::string json = "{";
  for (std::size_t k = 0; k < fields.size(); ++k) json += (k == 0 ? "" : ", ") + fields[k];
  return json + "}";
}

// Lets go of the pages of the file that the listing has read, every so many
// entries: a walk that reads a stream header here and a sound's frames there
// would otherwise bring most of a large file into memory.
class PageRelease {
 public:
  // `image` null: bytes in memory, nothing to release.
  explicit PageRelease(grim::InputImage* image) : image_(image) {}
  // The count goes up even without an image. With one, pages are released after entries 64, 128
  // and so on.
  void entry_done() {
    if (++entries_ % kEntriesBetween == 0 && image_ != nullptr) image_->release_pages_read();
  }
  // The function holds a pointer to this object, so it must not be called after the PageRelease is
  // gone.
  std::function<void()> each_entry() {
    return [this] { entry_done(); };
  }

 private:
  static constexpr unsigned kEntriesBetween = 64;
  grim::InputImage* image_;
  unsigned entries_ = 0;
};

// Walks the archive twice, once for the entries and once for the references, with one PageRelease
// counting through both.
void list_archive_file(std::span<const std::uint8_t> bytes, FileListing& listing, PageRelease& pages) {
  std::vector<ArchiveEntry> entries;
  if (!list_archive(bytes, entries, listing.error, pages.each_entry())) return;
  // A failure here does not fail the listing: the count stays empty and is left out of the JSON.
  if (lnk::ArchiveReferences references; lnk::archive_references(bytes, references, pages.each_entry()))
    listing.unreferenced = lnk::unreferenced_bytes(references.ranges, bytes.size());
  // The columns are size, stored size, method and path; every row below must have these four.
  listing.table.right_aligned = {true, true, false, false};
  for (const ArchiveEntry& entry : entries) {
    const char* type = entry.folder ? "folder" : "file";
    std::vector<std::string> json = {json_field("path", json_string(entry.path)),
                                     json_field("type", json_string(type))};
    // The printable form is for the table and the messages; JSON gets the path as it is, through
    // json_string.
    const std::string shown = grim::printable(entry.path);
    if (!entry.error.empty()) {
      json.push_back(json_field("error", json_string(entry.error)));
      listing.table.rows.push_back({kNone, kNone, "damaged", shown});
      listing.entry_errors.push_back(shown + ": " + entry.error);
    } else if (entry.folder) {
      listing.table.rows.push_back({kNone, kNone, "folder", shown});
    } else {
      const char* method = entry.refpack ? "refpack" : "stored";
      json.push_back(json_field("size", number(entry.size)));
      json.push_back(json_field("stored", number(entry.stored)));
      json.push_back(json_field("method", json_string(method)));
      listing.table.rows.push_back({number(entry.size), number(entry.stored), method, shown});
    }
    listing.json_entries.push_back(json_object(json));
  }
}

// A sound's length: samples per channel and the rate they play at; no
// samples when the MP2 frames cannot be read.
struct SoundLength {
  std::optional<std::uint64_t> samples;
  std::uint32_t rate = 0;
  std::optional<vag::SampleLoop> loop;
};

// Takes the two formats apart: VAG gives its sample count from the data size alone, while MP2 has
// to have its frames read.
SoundLength sound_length(const BankEntry& entry) {
  SoundLength length;
  if (entry.vag) {
    length.loop = vag::vag_loop(entry.data);  // from the frames' flags: nothing is decoded
    length.samples = vag::vag_sample_count(entry.data.size());
    length.rate = entry.rate;
    return length;
  }
  vag::Mp2Length mp2;
  if (vag::mp2_length(entry.data, mp2) == vag::Mp2Error::none) {
    length.samples = mp2.samples;
    // This rate comes from the MP2 data and is used for the duration; the rate shown in the
    // listing is entry.rate.
    length.rate = mp2.rate;
  }
  return length;
}

std::string duration_text(const SoundLength& length) {
  // A rate of 0 would mean a division by zero, so the duration is left open, as it is for an
  // unknown length.
  if (!length.samples || length.rate == 0) return kNone;
  // The cast keeps the division from being one of whole numbers: 33075 samples at 22050 give 1.500
  // seconds, not 1.
  return grim::format_text("%.3f", static_cast<double>(*length.samples) / length.rate);
}

void list_bank_file(std::span<const std::uint8_t> bytes, FileListing& listing, PageRelease& pages) {
  sdt::BankLayout layout{};
  std::vector<BankEntry> entries;
  if (!list_bank(bytes, layout, entries, listing.error)) return;
  const char* layout_name = layout == sdt::BankLayout::InlineHeaders ? "inline" : "table";
  listing.json_layout = json_string(layout_name);
  // The columns are bytes, format, rate, seconds and name.
  listing.table.right_aligned = {true, false, true, true, false};
  for (const BankEntry& entry : entries) {
    std::vector<std::string> json = {json_field("name", json_string(entry.name))};
    const std::string shown = grim::printable(entry.name);
    if (!entry.error.empty()) {
      json.push_back(json_field("error", json_string(entry.error)));
      listing.table.rows.push_back({kNone, "damaged", kNone, kNone, shown});
      listing.entry_errors.push_back(shown + ": " + entry.error);
      listing.json_entries.push_back(json_object(json));
      continue;
    }
    const char* format = entry.vag ? "vag" : "mp2";
    const SoundLength length = sound_length(entry);
    // Counted after sound_length, which is the step that reads the sound's data. Damaged entries
    // have left the loop before this and are not counted.
    pages.entry_done();
    // An object such as {"start": 28, "end": 83}, or null. It is null for every MP2 sound, since
    // sound_length looks for a loop in VAG data only.
    const std::string loop = length.loop ? json_object({json_field("start", number(length.loop->start)),
                                                        json_field("end", number(length.loop->end))})
                                         : "null";
    json.push_back(json_field("format", json_string(format)));
    json.push_back(json_field("rate", number(entry.rate)));
    json.push_back(json_field("bytes", number(entry.data.size())));
    // An MP2 sound of unknown length has null here and "-" in the table. It adds no entry error,
    // so it does not change the exit status.
    json.push_back(json_field("samples", length.samples ? number(*length.samples) : "null"));
    json.push_back(json_field("loop", loop));
    listing.json_entries.push_back(json_object(json));
    listing.table.rows.push_back({number(entry.data.size()), format, number(entry.rate), duration_text(length), shown});
  }
}

void list_texture_file(std::span<const std::uint8_t> bytes, FileListing& listing) {
  std::vector<TextureImageInfo> images;
  if (!list_texture_images(bytes, images, listing.error)) return;
  listing.json_array = "images";
  // The columns are index, tag, pixel type, size and palette colours.
  listing.table.right_aligned = {true, false, false, true, true};
  for (const TextureImageInfo& image : images) {
    const std::string tag(image.tag.begin(), image.tag.end());
    std::vector<std::string> json = {json_field("index", number(image.index)),
                                     json_field("tag", json_string(tag))};
    if (!image.error.empty()) {
      json.push_back(json_field("error", json_string(image.error)));
      listing.table.rows.push_back({number(image.index), tag_text(image.tag), "damaged", kNone, kNone});
      listing.entry_errors.push_back(image.error);  // the reader names the image in it
    } else {
      json.push_back(json_field("pixel_type", number(image.bits)));
      json.push_back(json_field("width", number(image.width)));
      json.push_back(json_field("height", number(image.height)));
      json.push_back(json_field("palette_colours", number(image.palette_colours)));
      listing.table.rows.push_back({number(image.index), tag_text(image.tag), number(image.bits) + "-bit",
                                    number(image.width) + "x" + number(image.height),
                                    number(image.palette_colours)});
    }
    listing.json_entries.push_back(json_object(json));
  }
}

void list_bytes(std::span<const std::uint8_t> bytes, FileListing& listing, PageRelease& pages) {
  // Set before the listing is tried, so a file that fails later still has its kind in the JSON.
  listing.kind = detect_kind(bytes);
  switch (listing.kind) {
    case FileKind::archive:
      list_archive_file(bytes, listing, pages);
      break;
    case FileKind::bank:
      list_bank_file(bytes, listing, pages);
      break;
    case FileKind::texture:
      list_texture_file(bytes, listing);
      break;
    case FileKind::unknown:
      listing.error = kUnknownKindText;
      break;
  }
}

FileListing list_file(const std::string& path) {
  FileListing listing;
  listing.path = path;
  // Mapped, so that only what the listing reads comes into memory: a file
  // of no known kind is refused after its first bytes.
  grim::InputImage image;
  if (!map_input(path, image, listing.error)) return listing;
  // Declared after `image`, whose address it keeps.
  PageRelease pages(&image);
  list_bytes(image.span(), listing, pages);
  // A file cut while it was mapped read as zeros past its new end: nothing
  // made of that is listed.
  if (image.cut_seen()) {
    FileListing cut;
    cut.path = path;
    // The kind is all that is carried over; rows, JSON entries and entry messages are dropped with
    // the old listing.
    cut.kind = listing.kind;
    cut.error = grim::kEndedEarlyText;
    listing = std::move(cut);
  }
  return listing;
}

std::string json_file(const FileListing& listing) {
  JsonListing json{listing.kind,        listing.error,       listing.json_layout,
                   listing.unreferenced, listing.json_array, listing.json_entries};
  // Asks for all entries, from 0 to the full count.
  return json_file_object(listing.path, json, 0, json.entries.size());
}

std::string text_block(const FileListing& listing) {
  // The count is that of the table's rows, so damaged entries are included.
  return grim::format_text("%s: %s, %zu entries\n", grim::printable(listing.path).c_str(), kind_name(listing.kind),
                           listing.table.rows.size()) +
         listing.table.render();
}

}  // namespace

// Has no pages to release and no file that could be cut. The table and the entry messages are
// dropped, but each message is also in the "error" field of its JSON entry.
JsonListing list_json(std::span<const std::uint8_t> bytes) {
  FileListing listing;
  PageRelease pages(nullptr);
  list_bytes(bytes, listing, pages);
  return {listing.kind,         std::move(listing.error), std::move(listing.json_layout),
          listing.unreferenced, listing.json_array,       std::move(listing.json_entries)};
}

// Writes the entries from `first` on, `count` at most, so a long listing can be given in parts.
std::string json_file_object(const std::string& path, const JsonListing& listing, std::size_t first,
                             std::size_t count) {
  std::vector<std::string> fields = {json_field("path", json_string(path))};
  if (listing.kind != FileKind::unknown) fields.push_back(json_field("kind", json_string(kind_name(listing.kind))));
  if (!listing.error.empty()) {
    fields.push_back(json_field("error", json_string(listing.error)));
    // Ends the object here, so a file with an error has a path, perhaps a kind, and the error, but
    // no array.
    return json_object(fields);
  }
  if (!listing.layout.empty()) fields.push_back(json_field("layout", listing.layout));
  if (listing.unreferenced) fields.push_back(json_field("unreferenced_bytes", number(*listing.unreferenced)));
  first = std::min(first, listing.entries.size());
  // Both numbers are cut to what there is. With 10 entries, first 8 and count 5 end at 10, and
  // first 12 gives an empty array. Comparing `count` with what is left avoids a sum that could
  // overflow.
  const std::size_t end = first + std::min(count, listing.entries.size() - first);
  std::string entries = "[";
  for (std::size_t k = first; k < end; ++k) {
    entries += k == first ? "\n    " : ",\n    ";
    entries += listing.entries[k];
  }
  entries += "]";
  fields.push_back(json_field(listing.array, entries));
  return json_object(fields);
}

// Goes through all the files even when some fail. The status is 1 if any file or any entry had an
// error, else 0.
int run_list(const Options& options, grim::Console& console) {
  int status = 0;
  bool first_block = true;
  std::vector<std::string> json_files;
  for (const std::string& path : options.files) {
    const FileListing listing = list_file(path);
    const std::string shown = grim::printable(path);
    if (!listing.error.empty()) {
      // Errors go to the error stream in both forms; with JSON they are in the output as well.
      console.errf("grimkit: %s: %s\n", shown.c_str(), listing.error.c_str());
      status = 1;
    } else if (!options.json) {
      // The blank line stands between two tables. A file that failed prints no table and so does
      // not count as the first.
      if (!first_block) console.out("\n");
      console.out(text_block(listing));
      first_block = false;
    }
    for (const std::string& message : listing.entry_errors) {
      console.errf("grimkit: %s: %s\n", shown.c_str(), message.c_str());
      status = 1;
    }
    if (options.json) json_files.push_back(json_file(listing));
  }
  // The JSON is printed after the last file, as one document; without files it is {"files": []}.
  if (options.json) {
    std::string json = "{\"files\": [";
    for (std::size_t k = 0; k < json_files.size(); ++k) json += (k == 0 ? "\n  " : ",\n  ") + json_files[k];
    console.out(json + "]}\n");
  }
  return status;
}

}  // namespace grimkit
