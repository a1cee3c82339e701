#include "png/png_read.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "bytes/byte_fields.h"
#include "png_filter.h"

namespace png {
namespace {

bool fail(PngReadFault& fault, PngReadError error, unsigned value = 0) {
  fault = PngReadFault{.error = error, .value = value};
  return false;
}

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned depth = 0;
  unsigned colour = 0;
  bool interlaced = false;
};

// Samples per pixel of a colour type (0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA).
unsigned channels_of(unsigned colour) {
  switch (colour) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

bool depth_allowed(unsigned colour, unsigned depth) {
  switch (colour) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: case 4: case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

struct Colours {
  std::array<std::array<std::uint8_t, 4>, 256> palette{};
  std::size_t palette_size = 0;
  bool has_key = false;  // tRNS of a grey or RGB image: one colour that is transparent
  std::array<std::uint16_t, 3> key{};
};

// What the chunks before IEND give.
struct Chunks {
  std::optional<grim::PictureDimensions> wanted;  // the size the caller needs, if any
  Header header;
  Colours colours;
  std::vector<std::uint8_t> compressed;  // the IDAT chunks' data, joined
  bool have_header = false;
};

bool read_ihdr(std::span<const std::uint8_t> data, const std::optional<grim::PictureDimensions>& wanted, Header& h,
               PngReadFault& fault) {
  if (data.size() != 13) return fail(fault, PngReadError::bad_ihdr);
  h.width = grim::load_be32(data, 0);
  h.height = grim::load_be32(data, 4);
  h.depth = data[8];
  h.colour = data[9];
  h.interlaced = data[12] == 1;
  if (!depth_allowed(h.colour, h.depth) || data[10] != 0 || data[11] != 0 || data[12] > 1)
    return fail(fault, PngReadError::unknown_form);
  switch (grim::picture_size(h.width, h.height)) {
    case grim::PictureSize::fits:
      if (!wanted || *wanted == grim::PictureDimensions{h.width, h.height}) return true;
      fault = {.error = PngReadError::wrong_size};
      break;
    case grim::PictureSize::no_pixels: fault = {.error = PngReadError::no_pixels}; break;
    case grim::PictureSize::too_large: fault = {.error = PngReadError::too_large}; break;
  }
  fault.width = h.width;
  fault.height = h.height;
  return false;
}

// A palette's alphas, or the one transparent colour of a grey or RGB image.
// Key colours are compared with samples of the file's own depth.
void read_trns(std::span<const std::uint8_t> data, unsigned colour, Colours& colours) {
  if (colour == 3) {
    for (std::size_t i = 0; i < data.size() && i < 256; ++i) colours.palette[i][3] = data[i];
  } else if (colour == 0 && data.size() >= 2) {
    colours.has_key = true;
    colours.key[0] = grim::load_be16(data, 0);
  } else if (colour == 2 && data.size() >= 6) {
    colours.has_key = true;
    for (unsigned c = 0; c < 3; ++c) colours.key[c] = grim::load_be16(data, 2 * c);
  }
}

// Takes one chunk whose length and CRC are checked; `ended` at IEND.
bool take_chunk(std::span<const std::uint8_t, 4> type, std::span<const std::uint8_t> data, Chunks& chunks,
                bool& ended, PngReadFault& fault) {
  const auto is = [&](const char (&name)[5]) { return std::memcmp(type.data(), name, 4) == 0; };
  if (is("IHDR")) {
    if (!read_ihdr(data, chunks.wanted, chunks.header, fault)) return false;
    chunks.have_header = true;
  } else if (!chunks.have_header) {
    return fail(fault, PngReadError::ihdr_not_first);
  } else if (is("PLTE")) {
    if (data.size() % 3 != 0 || data.size() / 3 > 256) return fail(fault, PngReadError::bad_plte);
    chunks.colours.palette_size = data.size() / 3;
    for (std::size_t i = 0; i < chunks.colours.palette_size; ++i)
      chunks.colours.palette[i] = {data[3 * i], data[3 * i + 1], data[3 * i + 2], 255};
  } else if (is("tRNS")) {
    read_trns(data, chunks.header.colour, chunks.colours);
  } else if (is("IDAT")) {
    chunks.compressed.insert(chunks.compressed.end(), data.begin(), data.end());
  } else if (is("IEND")) {
    ended = true;
  } else if ((type[0] & 0x20) == 0) {
    fault = PngReadFault{.error = PngReadError::unknown_critical_chunk};
    std::copy(type.begin(), type.end(), fault.chunk.begin());
    return false;
  }
  return true;
}

// Walks the chunks from behind the signature to IEND.
bool read_chunks(std::span<const std::uint8_t> file, Chunks& chunks, PngReadFault& fault) {
  bool ended = false;
  std::size_t at = kPngSignature.size();
  while (!ended) {
    if (file.size() - at < 12) return fail(fault, PngReadError::no_iend);
    const std::uint32_t length = grim::load_be32(file, at);
    if (length > file.size() - at - 12) return fail(fault, PngReadError::chunk_past_end);
    const auto type = file.subspan(at + 4).first<4>();
    const std::uint32_t stored_crc = grim::load_be32(file, at + 8 + length);
    if (crc32(0, type.data(), 4 + length) != stored_crc) return fail(fault, PngReadError::bad_crc);
    if (!take_chunk(type, file.subspan(at + 8, length), chunks, ended, fault)) return false;
    at += 12 + std::size_t{length};
  }
  if (!chunks.have_header) return fail(fault, PngReadError::no_ihdr);
  if (chunks.header.colour == 3 && chunks.colours.palette_size == 0) return fail(fault, PngReadError::no_plte);
  return true;
}

std::uint8_t to8(unsigned value, unsigned depth) {
  if (depth == 16) return static_cast<std::uint8_t>((value * 255 + 32767) / 65535);
  return static_cast<std::uint8_t>(value * 255 / ((1u << depth) - 1));
}

// Sample `index` of a row of `depth`-bit samples.
unsigned sample(const std::uint8_t* line, std::size_t index, unsigned depth) {
  switch (depth) {
    case 16: return (unsigned{line[2 * index]} << 8) | line[2 * index + 1];
    case 8: return line[index];
    default: {
      const std::size_t bit = index * depth;
      return (line[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    }
  }
}

// Turns one pixel of a row into RGBA.
bool pixel_of(const Header& h, const Colours& colours, const std::uint8_t* line, std::size_t x, std::uint8_t* out,
              PngReadFault& fault) {
  const unsigned n = channels_of(h.colour);
  unsigned s[4] = {0, 0, 0, 0};
  for (unsigned c = 0; c < n; ++c) s[c] = sample(line, x * n + c, h.depth);
  switch (h.colour) {
    case 3:
      if (s[0] >= colours.palette_size) return fail(fault, PngReadError::index_without_entry, s[0]);
      std::memcpy(out, colours.palette[s[0]].data(), 4);
      return true;
    case 0:
      out[0] = out[1] = out[2] = to8(s[0], h.depth);
      out[3] = colours.has_key && s[0] == colours.key[0] ? 0 : 255;
      return true;
    case 4:
      out[0] = out[1] = out[2] = to8(s[0], h.depth);
      out[3] = to8(s[1], h.depth);
      return true;
    case 2:
      for (unsigned c = 0; c < 3; ++c) out[c] = to8(s[c], h.depth);
      out[3] = colours.has_key && s[0] == colours.key[0] && s[1] == colours.key[1] && s[2] == colours.key[2] ? 0 : 255;
      return true;
    default:
      for (unsigned c = 0; c < 4; ++c) out[c] = to8(s[c], h.depth);
      return true;
  }
}

// Undoes the filters of one pass (`rows` rows of `row_bytes` bytes, each behind
// its filter byte), in place; `step` is the bytes per pixel, at least 1.
bool unfilter(std::span<std::uint8_t> data, std::size_t rows, std::size_t row_bytes, std::size_t step,
              PngReadFault& fault) {
  const std::uint8_t* previous = nullptr;
  for (std::size_t y = 0; y < rows; ++y) {
    std::uint8_t* row = data.data() + y * (row_bytes + 1);
    const std::uint8_t filter = row[0];
    std::uint8_t* line = row + 1;
    for (std::size_t x = 0; x < row_bytes; ++x) {
      const int a = x >= step ? line[x - step] : 0;
      const int b = previous != nullptr ? previous[x] : 0;
      const int c = previous != nullptr && x >= step ? previous[x - step] : 0;
      switch (filter) {
        case 0: break;
        case 1: line[x] = static_cast<std::uint8_t>(line[x] + a); break;
        case 2: line[x] = static_cast<std::uint8_t>(line[x] + b); break;
        case 3: line[x] = static_cast<std::uint8_t>(line[x] + (a + b) / 2); break;
        case 4: line[x] = static_cast<std::uint8_t>(line[x] + paeth(a, b, c)); break;
        default: return fail(fault, PngReadError::unknown_filter, filter);
      }
    }
    previous = line;
  }
  return true;
}

// One pass of the image: every pixel, or one of Adam7's seven.
struct Pass {
  std::uint32_t x0, y0, dx, dy;
};
constexpr Pass kSinglePass[] = {{0, 0, 1, 1}};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

std::span<const Pass> passes_of(const Header& h) {
  return h.interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kSinglePass);
}

std::uint64_t pass_extent(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
  return size > start ? (std::uint64_t{size} - start + step - 1) / step : 0;
}

std::uint64_t row_bytes_of(const Header& h, std::uint64_t width) {
  return (width * channels_of(h.colour) * h.depth + 7) / 8;
}

// The bytes the zlib stream must give: every pass's rows with their filter bytes.
std::uint64_t inflated_size(const Header& h) {
  std::uint64_t total = 0;
  for (const Pass& p : passes_of(h)) {
    const std::uint64_t w = pass_extent(h.width, p.x0, p.dx), rows = pass_extent(h.height, p.y0, p.dy);
    if (w != 0 && rows != 0) total += rows * (row_bytes_of(h, w) + 1);
  }
  return total;
}

// A zlib inflate stream over `compressed`, ended when it goes.
class Inflater {
 public:
  explicit Inflater(std::span<const std::uint8_t> compressed) : rest_(compressed) {
    started_ = inflateInit(&stream_) == Z_OK;
  }
  ~Inflater() {
    if (started_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool started() const { return started_; }

  // Inflates into `out` as far as it goes in one call; `given` is the bytes
  // it wrote. Z_OK (progress made), Z_STREAM_END or a zlib fault.
  int step(std::span<std::uint8_t> out, std::size_t& given) {
    if (stream_.avail_in == 0 && !rest_.empty()) {
      const std::size_t piece = std::min<std::size_t>(rest_.size(), std::numeric_limits<uInt>::max());
      stream_.next_in = const_cast<Bytef*>(rest_.data());
      stream_.avail_in = static_cast<uInt>(piece);
      rest_ = rest_.subspan(piece);
    }
    const uInt room = static_cast<uInt>(std::min<std::size_t>(out.size(), std::numeric_limits<uInt>::max()));
    stream_.next_out = out.data();
    stream_.avail_out = room;
    const int status = inflate(&stream_, Z_NO_FLUSH);
    given = room - stream_.avail_out;
    return status;
  }

 private:
  z_stream stream_{};
  std::span<const std::uint8_t> rest_;  // input not yet handed to the stream
  bool started_ = false;
};

constexpr std::size_t kFirstInflateStep = std::size_t{1} << 16;

// Inflates the image data into `out`: exactly `needed` bytes. The buffer
// doubles as the stream fills it, so it never holds much more than the
// stream gives. A stream that ends early or breaks before `needed` bytes is
// damaged; one that gives more than `needed` is read up to there.
bool inflate_image_data(std::span<const std::uint8_t> compressed, std::size_t needed, std::vector<std::uint8_t>& out,
                        PngReadFault& fault) {
  Inflater inflater(compressed);
  if (!inflater.started()) return fail(fault, PngReadError::inflate_start);
  out.clear();
  std::size_t have = 0;
  int status = Z_OK;
  while (have < needed && status == Z_OK) {
    if (have == out.size()) out.resize(std::min(needed, std::max(kFirstInflateStep, 2 * out.size())));
    std::size_t given = 0;
    status = inflater.step(std::span<std::uint8_t>(out).subspan(have), given);
    have += given;
  }
  if (have < needed) return fail(fault, PngReadError::data_damaged);
  if (status == Z_STREAM_END) return true;
  // Every byte the image needs is there: the stream must now end cleanly
  // (its checksum read) or go on with data the image does not need.
  // Each Z_OK call moved the stream on, so this loop ends.
  std::uint8_t beyond = 0;
  std::size_t given = 0;
  do {
    status = inflater.step(std::span<std::uint8_t>(&beyond, 1), given);
  } while (status == Z_OK && given == 0);
  if (status == Z_STREAM_END || status == Z_OK) return true;
  return fail(fault, PngReadError::data_damaged);
}

// Unfilters every pass of `raw` and places its pixels in `image`.
bool place_passes(const Chunks& chunks, std::span<std::uint8_t> raw, grim::RgbaPixels& image, PngReadFault& fault) {
  const Header& h = chunks.header;
  const std::size_t step = std::max<std::size_t>(1, channels_of(h.colour) * h.depth / 8);
  std::size_t offset = 0;
  for (const Pass& p : passes_of(h)) {
    const std::uint64_t w = pass_extent(h.width, p.x0, p.dx), rows = pass_extent(h.height, p.y0, p.dy);
    if (w == 0 || rows == 0) continue;
    const std::size_t row_bytes = static_cast<std::size_t>(row_bytes_of(h, w));
    const auto pass = raw.subspan(offset, rows * (row_bytes + 1));
    if (!unfilter(pass, rows, row_bytes, step, fault)) return false;
    for (std::size_t y = 0; y < rows; ++y) {
      const std::uint8_t* line = pass.data() + y * (row_bytes + 1) + 1;
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t px = p.x0 + x * p.dx, py = p.y0 + y * p.dy;
        if (!pixel_of(h, chunks.colours, line, x, image.rgba.data() + (py * h.width + px) * 4, fault)) {
          fault.x = static_cast<std::uint32_t>(px);  // where the index without an entry lies
          fault.y = static_cast<std::uint32_t>(py);
          return false;
        }
      }
    }
    offset += pass.size();
  }
  return true;
}

}  // namespace

bool is_png(std::span<const std::uint8_t> file) {
  return file.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), file.begin());
}

bool read_png(std::span<const std::uint8_t> file, grim::RgbaPixels& image, PngReadFault& fault,
              std::optional<grim::PictureDimensions> wanted) {
  if (!is_png(file)) return fail(fault, PngReadError::not_png);
  Chunks chunks;
  chunks.wanted = wanted;
  if (!read_chunks(file, chunks, fault)) return false;
  const std::uint64_t total = inflated_size(chunks.header);
  if (total > std::numeric_limits<uInt>::max()) return fail(fault, PngReadError::data_too_large);
  std::vector<std::uint8_t> raw;
  if (!inflate_image_data(chunks.compressed, static_cast<std::size_t>(total), raw, fault)) return false;

  image.width = chunks.header.width;
  image.height = chunks.header.height;
  image.rgba.assign(std::size_t{image.width} * image.height * 4, 0);
  return place_passes(chunks, raw, image, fault);
}

}  // namespace png
