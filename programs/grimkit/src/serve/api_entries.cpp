// The answers about files and entries: listings in list --json's shapes,
// pictures as extract's PNG files, sounds as its WAV (or .vag/.mp2) files,
// raw bytes and the start of an entry.

#include <algorithm>

#include "bytes/output_budget.h"
#include "grimkit/extract_outputs.h"
#include "grimkit/text.h"
#include "serve/api_parts.h"
#include "ssh/ssh_texture.h"

namespace grimkit::serve {

namespace {

// The most entries one page of a listing holds, and what "head" gives.
constexpr std::size_t kMaxPage = 100000;
constexpr std::size_t kHeadBytes = 4096;

constexpr const char* kNestedArchiveNote =
    "an archive inside the archive: its entries are listed, not served; extract it and serve the extracted file "
    "to look at them";

// The bytes a request is about: a whole file, or one archive entry unpacked.
struct Blob {
  std::span<const std::uint8_t> bytes;
  std::vector<std::uint8_t> owned;
  std::string name;  // for a download's file name
};

// What one answer may still hold, taken before each part is made where its
// size is known ahead (an entry's unpacked size, an image's pixels) and for
// what a conversion gave.
struct Budget {
  grim::OutputBudget left;
  std::uint64_t input;  // the served file's size, for the message
};

ApiResponse over_budget(const Budget& budget) {
  return error_answer(422, grim::format_text("the answer would take more than %llu bytes, the most that a file of "
                                             "%llu bytes may give",
                                             static_cast<unsigned long long>(budget.left.limit()),
                                             static_cast<unsigned long long>(budget.input)));
}

std::string base_name(std::string_view path) {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A download's file name: letters, digits, ".", "-" and "_" of the name,
// every other byte as "_"; "entry" when nothing is left.
std::string download_name(std::string_view name) {
  std::string safe;
  for (const char c : name) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                       c == '-' || c == '_';
    safe += plain ? c : '_';
  }
  if (safe.empty() || safe.front() == '.') safe.insert(0, "entry");
  return safe.substr(0, 120);
}

ApiResponse file_answer(std::vector<std::uint8_t> bytes, const char* type, const Target& target,
                        const std::string& name) {
  ApiResponse response = bytes_answer(std::move(bytes), type);
  if (target.download)
    response.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + download_name(name) + "\"");
  return response;
}

ApiResponse file_list(const Catalog& catalog) {
  std::string json = "{\"files\": [";
  for (std::size_t k = 0; k < catalog.files.size(); ++k) {
    const ServedFile& file = *catalog.files[k];
    json += k == 0 ? "\n  " : ",\n  ";
    json += grim::format_text("{\"index\": %zu, \"path\": %s, \"kind\": %s, \"bytes\": %zu, \"count\": %zu", k,
                              json_string(file.path).c_str(), json_string(kind_name(file.kind)).c_str(),
                              file.bytes().size(), file.json.entries.size());
    if (!file.json.error.empty()) json += ", \"error\": " + json_string(file.json.error);
    json += "}";
  }
  return json_answer(json + "]}");
}

ApiResponse file_listing(const ServedFile& file, std::size_t index, const Target& target) {
  const std::size_t start = target.start.value_or(0);
  const std::size_t count = std::min(target.count.value_or(kMaxPage), kMaxPage);
  if (start > file.json.entries.size()) return error_answer(416, "the listing has fewer entries");
  return json_answer(grim::format_text("{\"index\": %zu, \"start\": %zu, \"total\": %zu, \"file\": ", index, start,
                                       file.json.entries.size()) +
                     json_file_object(file.path, file.json, start, count) + "}");
}

// The archive entry `index` of `file` unpacked into `blob`.
bool archive_blob(const ServedFile& file, std::size_t index, Budget& budget, Blob& blob, ApiResponse& failure) {
  if (file.kind != FileKind::archive || index >= file.archive.size()) {
    failure = error_answer(404, "no such entry");
    return false;
  }
  const ArchiveEntry& entry = file.archive[index];
  blob.name = base_name(entry.path);
  if (!entry.folder && entry.error.empty() && !budget.left.take(entry.size)) {
    failure = over_budget(budget);
    return false;
  }
  std::string error;
  if (entry.folder || !entry.error.empty() || !unpack_archive_entry(entry, blob.owned, error)) {
    failure = error_answer(entry.folder ? 404 : 422, entry.folder ? "a folder has no bytes" : error);
    return false;
  }
  blob.bytes = blob.owned;
  return true;
}

ApiResponse entry_info(const ServedFile& file, std::size_t index, Budget& budget) {
  Blob blob;
  ApiResponse failure;
  std::string json = grim::format_text("{\"index\": %zu, \"entry\": %s", index, file.json.entries[index].c_str());
  const FileKind kind = archive_blob(file, index, budget, blob, failure) ? detect_kind(blob.bytes) : FileKind::unknown;
  if (kind != FileKind::unknown)
    json += ", \"content\": " +
            json_file_object(file.archive[index].path, list_json(blob.bytes), 0, kMaxPage);
  // A texture's images and a bank's sounds are served below the entry; an
  // archive's entries are listed only.
  if (kind == FileKind::archive) json += ", \"note\": " + json_string(kNestedArchiveNote);
  return json_answer(json + "}");
}

ApiResponse head_answer(const Blob& blob) {
  const auto head = blob.bytes.first(std::min(blob.bytes.size(), kHeadBytes));
  ApiResponse response = bytes_answer({head.begin(), head.end()}, "application/octet-stream");
  response.headers.emplace_back("X-Entry-Size", std::to_string(blob.bytes.size()));
  return response;
}

// The one output file of a conversion, or its message as a 422.
ApiResponse output_answer(Outputs& outputs, const char* type, const Target& target, Budget& budget) {
  for (Output& output : outputs) {
    if (output.kind == Output::Kind::error) return error_answer(422, output.text);
    if (output.kind != Output::Kind::file) continue;
    if (!budget.left.take(output.owned.size())) return over_budget(budget);
    return file_answer(std::move(output.owned), type, target, output.path);
  }
  return error_answer(422, "nothing to show");
}

ApiResponse palette_answer(std::span<const std::uint8_t> texture, unsigned index, bool indices) {
  ssh::SshTexture loaded;
  ssh::TextureRelease release{loaded};
  std::string error;
  if (!load_texture_image(texture, index, loaded, error)) return error_answer(422, error);
  if (!ssh::is_paletted(loaded.pixelType)) return error_answer(404, "a truecolor image has no palette");
  ssh::palette_in_index_order(loaded);
  const std::size_t count = std::size_t{loaded.width} * loaded.height;
  if (indices) {
    std::vector<std::uint8_t> pixels(std::max<std::size_t>(count, 2 * std::size_t{loaded.pixelBytes}));
    if (loaded.pixelType == ssh::kIndexed4) ssh::expand_4bit_indices(loaded.pixels.span(), pixels);
    else std::copy_n(loaded.pixels.span().begin(), count, pixels.begin());
    pixels.resize(count);
    return bytes_answer(std::move(pixels), "application/octet-stream");
  }
  std::string json = "{\"colours\": [";
  // The colours the listing counts (palette_colours), as the PNG holds them.
  const std::size_t colours = std::min<std::size_t>(loaded.paletteColours, loaded.palette.size());
  for (std::size_t k = 0; k < colours; ++k) {
    const auto& c = loaded.palette[k];
    json += grim::format_text("%s[%u, %u, %u, %u]", k == 0 ? "" : ", ", c[0], c[1], c[2], c[3]);
  }
  return json_answer(json + "]}");
}

// B/images/I.png, B/images/I.palette, B/images/I.indices, for a texture B.
ApiResponse image_answer(std::span<const std::uint8_t> texture, std::string_view leaf, const Target& target,
                         const std::string& name, Budget& budget) {
  const auto dot = leaf.find('.');
  const auto index = parse_index(leaf.substr(0, dot));
  const std::string_view form = dot == std::string_view::npos ? "" : leaf.substr(dot + 1);
  std::vector<TextureImageInfo> images;
  std::string error;
  if (!is_texture(texture) || !list_texture_images(texture, images, error)) return error_answer(404, "no texture");
  if (!index || *index >= images.size()) return error_answer(404, "no such image");
  // Every form decodes the image: its pixels as RGBA at the most.
  if (!budget.left.take(4 * std::uint64_t{images[*index].width} * images[*index].height)) return over_budget(budget);
  if (form == "palette" || form == "indices") return palette_answer(texture, static_cast<unsigned>(*index), form == "indices");
  if (form != "png") return error_answer(404, "an image is given as .png, .palette or .indices");
  Outputs outputs;
  convert_texture_image(texture, images[*index], output_stem(name) + "-" + std::to_string(*index), name,
                        ImageFormat::png, outputs);
  return output_answer(outputs, "image/png", target, budget);
}

// B/sounds/S.wav and B/sounds/S.raw (the .vag or .mp2 file), for a bank B.
ApiResponse sound_answer(std::span<const std::uint8_t> bank, std::string_view leaf, const Target& target,
                         const std::string& name, Budget& budget) {
  const auto dot = leaf.find('.');
  const auto index = parse_index(leaf.substr(0, dot));
  const std::string_view form = dot == std::string_view::npos ? "" : leaf.substr(dot + 1);
  sdt::BankLayout layout{};
  std::vector<BankEntry> entries;
  std::string error;
  if (detect_kind(bank) != FileKind::bank || !list_bank(bank, layout, entries, error)) return error_answer(404, "no bank");
  if (!index || *index >= entries.size()) return error_answer(404, "no such sound");
  if (form != "wav" && form != "raw") return error_answer(404, "a sound is given as .wav or .raw");
  const BankEntry& entry = entries[*index];
  const bool wav = form == "wav";
  if (wav && !entry.vag) return error_answer(404, "an MP2 sound is given as it is (.raw)");
  Outputs outputs;
  convert_bank_entry(entry, "", name, wav ? SoundFormat::wav : SoundFormat::vag, outputs);
  return output_answer(outputs, wav ? "audio/wav" : entry.vag ? "application/octet-stream" : "audio/mpeg", target,
                       budget);
}

// What lies below a blob: "raw", "head", images/I.*, sounds/S.*.
ApiResponse blob_answer(Blob& blob, std::span<const std::string_view> rest, const Target& target,
                        Budget& budget) {
  if (rest.size() == 1 && rest[0] == "raw") {
    // An entry unpacked is handed on as it is; a served file's bytes are copied.
    if (!blob.owned.empty()) return file_answer(std::move(blob.owned), "application/octet-stream", target, blob.name);
    if (!budget.left.take(blob.bytes.size())) return over_budget(budget);
    return file_answer({blob.bytes.begin(), blob.bytes.end()}, "application/octet-stream", target, blob.name);
  }
  if (rest.size() == 1 && rest[0] == "head") return head_answer(blob);
  if (rest.size() == 2 && rest[0] == "images") return image_answer(blob.bytes, rest[1], target, blob.name, budget);
  if (rest.size() == 2 && rest[0] == "sounds") return sound_answer(blob.bytes, rest[1], target, blob.name, budget);
  return error_answer(404, "no such thing");
}

}  // namespace

ApiResponse answer_files(const Catalog& catalog, const Target& target, std::uint64_t answer_budget) {
  const auto& parts = target.parts;  // "api", "files", F, ...
  if (parts.size() == 2) return file_list(catalog);
  const auto index = parse_index(parts[2]);
  if (!index || *index >= catalog.files.size()) return error_answer(404, "no such file");
  const ServedFile& file = *catalog.files[*index];
  if (parts.size() == 3) return file_listing(file, *index, target);
  const std::uint64_t input = file.bytes().size();
  Budget budget{grim::OutputBudget(answer_budget != 0 ? answer_budget : grim::output_budget_for(input)), input};
  const std::span<const std::string_view> rest = std::span(parts).subspan(3);
  if (rest[0] != "entries") {
    Blob blob{file.bytes(), {}, base_name(file.path)};
    return blob_answer(blob, rest, target, budget);
  }
  const auto entry = rest.size() >= 2 ? parse_index(rest[1]) : std::nullopt;
  if (!entry || *entry >= file.json.entries.size()) return error_answer(404, "no such entry");
  if (rest.size() == 2) return entry_info(file, *entry, budget);
  Blob blob;
  ApiResponse failure;
  if (!archive_blob(file, *entry, budget, blob, failure)) return failure;
  return blob_answer(blob, rest.subspan(2), target, budget);
}

}  // namespace grimkit::serve
