#include "grimkit/texture_image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bytes/byte_fields.h"
#include "bytes/byte_source.h"
#include "bytes/text.h"
#include "grimkit/fault_text.h"
#include "png/png.h"
#include "ssh/ssh_texture.h"
#include "tga/byte_sink.h"
#include "tga/tga.h"
#include "tga/work_buffers.h"
#include "words/format_words.h"

namespace grimkit {
namespace {

constexpr std::uint64_t kFileHeaderSize = 16;
constexpr std::uint64_t kDirectoryEntrySize = 8;

using ull = unsigned long long;

// The messages about an image name it ("image 2 is truncated: ..."); the
// caller puts the file's name in front.
std::string image_name(unsigned index) { return "image " + std::to_string(index); }

// What the reader found wrong with image `index`, as grimkit says it.
std::string read_fault_text(const ssh::Fault& fault, unsigned index) {
  const std::string name = image_name(index);
  switch (fault.code) {
    case ssh::FaultCode::none: return {};
    case ssh::FaultCode::not_ssh: return name + " isn't a valid SSH file";
    case ssh::FaultCode::read_failed: return "Couldn't read " + name + ": " + std::strerror(fault.systemError);
    case ssh::FaultCode::truncated:
      return grim::format_text("%s is truncated: the %s needs %llu bytes from offset %llu, the file holds %llu",
                               name.c_str(), grim::words::ssh_part(fault.part), static_cast<ull>(fault.needed),
                               static_cast<ull>(fault.offset), static_cast<ull>(fault.fileSize));
    case ssh::FaultCode::no_such_image:
      return grim::format_text("no %s (the directory holds %u)", name.c_str(), fault.count);
    case ssh::FaultCode::unknown_type:
      return grim::format_text("%s's image type is unknown (%u)", name.c_str(), fault.pixelType);
    case ssh::FaultCode::too_large:
      return grim::format_text("%s's image is too large (%u x %u pixels)", name.c_str(), fault.width, fault.height);
    case ssh::FaultCode::data_too_short:
      return grim::format_text("%s's image data is too short for %u x %u pixels (%u bytes)", name.c_str(),
                               fault.width, fault.height, fault.pixelBytes);
    case ssh::FaultCode::no_memory:
      return grim::format_text("Couldn't allocate %u bytes for %s's image data", fault.pixelBytes, name.c_str());
  }
  return {};
}

// Reads image `index` of a file whose header has been checked.
bool read_image(std::span<const std::uint8_t> file, unsigned index, ssh::SshTexture& texture,
                std::string& error, ssh::ImagePart part = ssh::ImagePart::whole) {
  grim::MemorySource source(file);
  const ssh::Fault fault = ssh::read_ssh_image(texture, source, index, part);
  if (fault.ok()) return true;
  error = read_fault_text(fault, index);
  return false;
}

unsigned bits_of(std::uint32_t pixelType) {
  switch (pixelType) {
    case ssh::kIndexed4: return 4;
    case ssh::kIndexed8: return 8;
    case ssh::kTruecolor24: return 24;
    case ssh::kTruecolor32: return 32;
  }
  return 0;
}

// Checks what the file says about itself: the header and a directory that
// the file holds in full. On success, `count` is the number of images.
bool read_directory_extent(std::span<const std::uint8_t> file, std::uint32_t& count, std::string& error) {
  if (!is_texture(file)) {
    error = "not a texture (it does not begin with \"SHPS\")";
    return false;
  }
  if (file.size() < kFileHeaderSize) {
    error = "the file header needs 16 bytes, the file holds " + std::to_string(file.size());
    return false;
  }
  count = ssh::directory_size(grim::load_le32(file, 8));
  const std::uint64_t needed = kDirectoryEntrySize * count;
  if (needed > file.size() - kFileHeaderSize) {
    error = "the image directory of " + std::to_string(count) + " entries needs " + std::to_string(needed) +
            " bytes from offset 16, the file holds " + std::to_string(file.size());
    return false;
  }
  return true;
}

// Image `index` of the file, after the checks of the file's header and
// directory; an index past the directory is the reader's to refuse.
bool load_image(std::span<const std::uint8_t> file, unsigned index, ssh::SshTexture& texture,
                std::string& error) {
  std::uint32_t count = 0;
  if (!read_directory_extent(file, count, error)) return false;
  return read_image(file, index, texture, error);
}

// The pixels of a loaded texture as a PNG image. The image points into the
// buffers beside it or into the texture's own pixels.
struct PngSource {
  png::PngImage image;
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> palette;
  std::vector<std::uint8_t> alphas;
};

// Paletted: one index per pixel, the palette in index order (8-bit files
// store it with groups exchanged), the entries the file lacks opaque black.
// PLTE covers up to the highest index in use; tRNS up to the last entry
// that is not opaque, and only when there is one.
void paletted_source(ssh::SshTexture& texture, std::size_t count, PngSource& source) {
  ssh::palette_in_index_order(texture);
  if (texture.pixelType == ssh::kIndexed4) {
    source.pixels.resize(2 * std::size_t{texture.pixelBytes});
    ssh::expand_4bit_indices(texture.pixels.span(), source.pixels);
    source.pixels.resize(count);
  } else {
    const auto indices = texture.pixels.span().first(count);
    source.pixels.assign(indices.begin(), indices.end());
  }
  const std::size_t entries = count == 0 ? 1 : std::size_t{*std::max_element(source.pixels.begin(), source.pixels.end())} + 1;
  std::size_t alphaEntries = 0;
  for (std::size_t k = 0; k < entries; ++k) {
    const auto& entry = texture.palette[k];
    source.palette.insert(source.palette.end(), entry.begin(), entry.begin() + 3);
    if (entry[3] != 0xFF) alphaEntries = k + 1;
  }
  for (std::size_t k = 0; k < alphaEntries; ++k) source.alphas.push_back(texture.palette[k][3]);
  source.image.colour = png::PngColour::palette;
  source.image.bit_depth = entries <= 16 ? 4 : 8;
  source.image.pixels = source.pixels;
  source.image.palette = source.palette;
  source.image.alphas = source.alphas;
}

// Truecolor: 24-bit as RGB; 32-bit as RGBA, or as RGB when every alpha is
// 0xFF. Bytes past width x height pixels are not part of the picture.
void truecolor_source(const ssh::SshTexture& texture, std::size_t count, PngSource& source) {
  const auto stored = texture.pixels.span();
  if (texture.pixelType == ssh::kTruecolor24) {
    source.image.colour = png::PngColour::rgb;
    source.image.pixels = stored.first(3 * count);
    return;
  }
  const auto rgba = stored.first(4 * count);
  bool opaque = true;
  for (std::size_t k = 3; k < rgba.size() && opaque; k += 4) opaque = rgba[k] == 0xFF;
  if (!opaque) {
    source.image.colour = png::PngColour::rgba;
    source.image.pixels = rgba;
    return;
  }
  source.pixels.resize(3 * count);
  for (std::size_t k = 0; k < count; ++k) std::memcpy(&source.pixels[3 * k], &rgba[4 * k], 3);
  source.image.colour = png::PngColour::rgb;
  source.image.pixels = source.pixels;
}

// The public functions' work, after the file's directory has been checked
// (list) or with the checks still to make (load_image); each may run out of
// memory, which within_memory turns into a message.
void list_images(std::span<const std::uint8_t> file, std::uint32_t count, std::vector<TextureImageInfo>& images) {
  images.reserve(count);
  for (std::uint32_t index = 0; index < count; ++index) {
    ssh::SshTexture texture;
    ssh::TextureRelease release{texture};
    TextureImageInfo info;
    info.index = index;
    // Headers only: many entries may point at one large block.
    const bool loaded = read_image(file, index, texture, info.error, ssh::ImagePart::headers);
    // The directory is in the file, so the entry's tag is known either way.
    std::copy(std::begin(texture.directoryTag), std::end(texture.directoryTag), info.tag.begin());
    if (loaded) {
      info.bits = bits_of(texture.pixelType);
      info.width = texture.width;
      info.height = texture.height;
      info.palette_colours = ssh::is_paletted(texture.pixelType) ? texture.paletteColours : 0;
    }
    images.push_back(std::move(info));
  }
}

bool convert_to_png(std::span<const std::uint8_t> file, unsigned index, const png::PngOptions& options,
                    std::vector<std::uint8_t>& png, std::string& error) {
  ssh::SshTexture texture;
  ssh::TextureRelease release{texture};
  if (!load_image(file, index, texture, error)) return false;
  const std::size_t count = std::size_t{texture.width} * texture.height;
  PngSource source;
  source.image.width = texture.width;
  source.image.height = texture.height;
  if (ssh::is_paletted(texture.pixelType))
    paletted_source(texture, count, source);
  else
    truecolor_source(texture, count, source);
  png::PngWriteFault fault;
  if (png::write_png(source.image, options, png, fault)) return true;
  error = image_name(index) + ": " + fault_text(fault);
  return false;
}

bool convert_to_tga(std::span<const std::uint8_t> file, unsigned index, std::vector<std::uint8_t>& bytes,
                    std::string& error) {
  ssh::SshTexture texture;
  ssh::TextureRelease release{texture};
  if (!load_image(file, index, texture, error)) return false;
  // The as-is mode needs no pack buffer: the pixel buffer is the one that may fail.
  if (const tga::BufferFault fault = tga::prepare_work_pixels(texture); !fault.ok()) {
    error = grim::format_text("%s: Couldn't allocate %llu bytes for tga's pixel buffer", image_name(index).c_str(),
                              static_cast<ull>(fault.size));
    return false;
  }
  tga::CollectingSink sink;
  tga::TgaWorkArea work;
  tga::write_as_is(texture, work, sink);
  bytes = sink.bytes();
  return true;
}

// Runs `work`; memory running out ends it with a message instead, which
// names the image when the work is about one.
template <typename Work>
bool within_memory(std::string& error, Work work, const std::string& image = {}) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    error = image.empty() ? "not enough memory" : image + ": not enough memory";
    return false;
  }
}

}  // namespace

bool is_texture(std::span<const std::uint8_t> file) {
  return file.size() >= 4 && std::memcmp(file.data(), "SHPS", 4) == 0;
}

bool list_texture_images(std::span<const std::uint8_t> file, std::vector<TextureImageInfo>& images,
                         std::string& error) {
  images.clear();
  std::uint32_t count = 0;
  if (!read_directory_extent(file, count, error)) return false;
  return within_memory(error, [&] {
    list_images(file, count, images);
    return true;
  });
}

bool texture_image_to_png(std::span<const std::uint8_t> file, unsigned index, const png::PngOptions& options,
                          std::vector<std::uint8_t>& png, std::string& error) {
  return within_memory(error, [&] { return convert_to_png(file, index, options, png, error); }, image_name(index));
}

bool texture_image_to_png(std::span<const std::uint8_t> file, unsigned index, std::vector<std::uint8_t>& png,
                          std::string& error) {
  return texture_image_to_png(file, index, png::PngOptions{}, png, error);
}

bool load_texture_image(std::span<const std::uint8_t> file, unsigned index, ssh::SshTexture& texture,
                        std::string& error) {
  return within_memory(error, [&] { return load_image(file, index, texture, error); }, image_name(index));
}

bool texture_image_to_tga(std::span<const std::uint8_t> file, unsigned index, std::vector<std::uint8_t>& tga,
                          std::string& error) {
  return within_memory(error, [&] { return convert_to_tga(file, index, tga, error); }, image_name(index));
}

}  // namespace grimkit
