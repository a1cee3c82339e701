/*
 * Builds SSH files of several images and reads PNG files back for the tests. The writer cuts each
 * image block out of a single-image file and appends it behind a shared directory, filling in
 * offsets and total size as the output grows. The reader walks the chunks once, gathering palette,
 * transparency and compressed data, then checks their order, inflates, undoes the row filters and
 * turns the samples into RGBA. It stops at the first problem and returns the reason together with
 * the fields read so far.
 */
#include "texture_fixture.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "common/byte_fields.h"

namespace grimkit::fixtures {

Bytes make_multi_ssh(const std::vector<DirectoryImage>& images, std::optional<std::uint32_t> imageCount) {
  // Each image block as the single-image writer lays it out right after a
  // one-entry directory.
  constexpr std::size_t kSingleHeader = 24;
  std::vector<Bytes> blocks;
  for (const auto& entry : images) {
    SshFile single = entry.image;
    // Whatever offset the entry carried, the block now starts at byte 24 (16 of header, 8 of one
    // directory entry), where the cut below begins.
    single.imageOffset = kSingleHeader;
    const Bytes file = pigmentor::fixtures::make_ssh(single);
    blocks.emplace_back(file.begin() + kSingleHeader, file.end());
  }
  Bytes out(16 + 8 * images.size(), 0);
  std::memcpy(out.data(), "SHPS", 4);
  // An overridden count changes this field alone; the directory and blocks still follow `images`.
  grim::store_le32(out, 8, imageCount.value_or(static_cast<std::uint32_t>(images.size())));
  std::memcpy(out.data() + 12, "G000", 4);
  for (std::size_t k = 0; k < images.size(); ++k) {
    std::memcpy(out.data() + 16 + 8 * k, images[k].tag.data(), 4);
    // Stored before the insert, while the size of `out` is still where this block will begin: for
    // three images the first is at 16 + 8 * 3 = 40.
    grim::store_le32(out, image_offset_field(k), static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), blocks[k].begin(), blocks[k].end());
  }
  grim::store_le32(out, 4, static_cast<std::uint32_t>(out.size()));
  return out;
}

namespace {

// The order of the tests settles ties: a before b before c. For a = 14, b = 8, c = 10, p is 12 and
// both a and c are 2 away, so a wins.
std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

DecodedPng fail(DecodedPng d, std::string why) {
  d.ok = false;
  d.error = std::move(why);
  return d;
}

}  // namespace

DecodedPng decode_png(const Bytes& png) {
  DecodedPng d;
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return fail(d, "no PNG signature");
  Bytes zdata, plte, trns;
  std::vector<std::string> order;
  std::size_t at = 8;
  while (at < png.size()) {
    if (png.size() - at < 12) return fail(d, "a chunk runs past the end");
    const std::uint32_t length = grim::load_be32(png, at);
    // At least 12 bytes remain here, so the subtraction cannot wrap, as adding to a huge length
    // could.
    if (length > png.size() - at - 12) return fail(d, "a chunk runs past the end");
    const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
    const std::uint8_t* data = &png[at + 8];
    const std::uint32_t crc = grim::load_be32(png, at + 8 + length);
    // The CRC covers the type and the data but not the length field, hence length + 4 bytes from
    // the type on.
    if (crc32(0, &png[at + 4], length + 4) != crc) return fail(d, type + " has a wrong CRC");
    // Neighbours of one type count once, so a run of IDAT chunks matches the single IDAT expected
    // below, while a run split by another chunk does not.
    if (order.empty() || order.back() != type) order.push_back(type);
    if (type == "IHDR") {
      if (length != 13) return fail(d, "IHDR is not 13 bytes");
      d.width = grim::load_be32(png, at + 8);
      d.height = grim::load_be32(png, at + 12);
      d.bitDepth = data[8];
      d.colourType = data[9];
      if (data[10] != 0 || data[11] != 0 || data[12] != 0) return fail(d, "unknown compression, filter or interlace");
    } else if (type == "PLTE") {
      plte.assign(data, data + length);
    } else if (type == "tRNS") {
      trns.assign(data, data + length);
      d.hasTransparency = true;
    } else if (type == "IDAT") {
      zdata.insert(zdata.end(), data, data + length);
      ++d.idatChunks;
    } else if (type != "IEND") {
      return fail(d, "unexpected chunk " + type);
    }
    at += 12 + std::size_t{length};
  }
  const bool paletted = d.colourType == 3;
  const std::vector<std::string> expected =
      paletted ? (d.hasTransparency ? std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}
                                    : std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"})
               : std::vector<std::string>{"IHDR", "IDAT", "IEND"};
  if (order != expected) return fail(d, "chunks out of order");

  std::size_t channels = 0;
  if (d.colourType == 2 && d.bitDepth == 8) channels = 3;
  else if (d.colourType == 6 && d.bitDepth == 8) channels = 4;
  else if (paletted && (d.bitDepth == 8 || d.bitDepth == 4)) channels = 1;
  else return fail(d, "colour type and bit depth not handled");
  // The depth limits the palette to 16 or 256 entries. tRNS may be shorter than the palette, not
  // longer.
  if (paletted && (plte.empty() || plte.size() % 3 != 0 || plte.size() / 3 > (1u << d.bitDepth) ||
                   trns.size() > plte.size() / 3))
    return fail(d, "PLTE or tRNS of a wrong size");
  d.paletteEntries = plte.size() / 3;

  // Two 4-bit pixels share a byte and an odd last one takes a whole byte: 5 pixels need 3 bytes.
  const std::size_t rowBytes = paletted && d.bitDepth == 4 ? (d.width + 1) / 2 : d.width * channels;
  Bytes raw((rowBytes + 1) * d.height + 1);  // one spare byte shows data beyond the image
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawSize, zdata.data(), static_cast<uLong>(zdata.size())) != Z_OK)
    return fail(d, "the zlib stream does not inflate");
  // One byte too many fills the spare byte and fails here; more than that already makes uncompress
  // run out of room.
  if (rawSize != raw.size() - 1) return fail(d, "the image data has a wrong length");

  const std::size_t bpp = paletted ? 1 : channels;
  Bytes previous(rowBytes, 0), row(rowBytes);
  d.picture = Picture{static_cast<int>(d.width), static_cast<int>(d.height), Bytes(std::size_t{d.width} * d.height * 4)};
  for (std::uint32_t y = 0; y < d.height; ++y) {
    const std::uint8_t* line = &raw[y * (rowBytes + 1)];
    const std::uint8_t filter = line[0];
    if (filter > 4) return fail(d, "unknown filter");
    d.filters.push_back(filter);
    for (std::size_t i = 0; i < rowBytes; ++i) {
      // Neighbours are bytes already unfiltered, and those left of or above the picture count as
      // 0.
      const int a = i >= bpp ? row[i - bpp] : 0, b = previous[i], c = i >= bpp ? previous[i - bpp] : 0;
      const int predicted = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : paeth(a, b, c);
      row[i] = static_cast<std::uint8_t>(line[1 + i] + predicted);
    }
    for (std::uint32_t x = 0; x < d.width; ++x) {
      pigmentor::fixtures::Rgba colour{0, 0, 0, 0xFF};
      if (paletted) {
        // The left pixel of a pair is in the high four bits.
        const unsigned index = d.bitDepth == 8 ? row[x] : (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
        if (index >= d.paletteEntries) return fail(d, "an index without its palette entry");
        colour = {plte[3 * index], plte[3 * index + 1], plte[3 * index + 2],
                  static_cast<std::uint8_t>(index < trns.size() ? trns[index] : 0xFF)};
      } else {
        for (std::size_t ch = 0; ch < channels; ++ch) colour[ch] = row[x * channels + ch];
      }
      d.picture.set(static_cast<int>(x), static_cast<int>(y), colour);
    }
    previous = row;
  }
  d.ok = true;
  return d;
}

}  // namespace grimkit::fixtures
