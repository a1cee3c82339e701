#include "tga/work_buffers.h"

#include "tga/shrink.h"
#include "tga/upside_down.h"

namespace tga {
namespace {

// Allocates `buffer`, or gives the fault that names it. Sizes are worked out
// in 64 bits, so that on a system with a 32-bit size_t a size that does not
// fit is refused instead of wrapping to a small buffer.
BufferFault allocate(grim::ByteBuffer& buffer, std::uint64_t size, WorkBuffer which) {
  if (size <= SIZE_MAX && buffer.allocate(static_cast<std::size_t>(size))) return {};
  return {which, size};
}

// The bytes of workPixels.
std::uint64_t work_bytes(const ssh::SshTexture& texture) {
  return texture.pixelType == ssh::kIndexed4 ? std::uint64_t{2} * texture.pixelBytes : texture.pixelBytes;
}

}  // namespace

BufferFault prepare_work_pixels(ssh::SshTexture& texture) {
  if (texture.pixelType == ssh::kIndexed8) {
    texture.workPixels = texture.pixels.span();
    ssh::reorder_8bit_palette(texture);
    return {};
  }
  if (BufferFault fault = allocate(texture.workBuffer, work_bytes(texture), WorkBuffer::pixels); !fault.ok())
    return fault;
  texture.workPixels = texture.workBuffer.span();
  if (texture.pixelType == ssh::kIndexed4) ssh::expand_4bit_indices(texture.pixels.span(), texture.workPixels);
  return {};
}

BufferFault prepare_pack_buffer(ssh::SshTexture& texture, OutputMode mode) {
  switch (mode) {
    case OutputMode::Shrink:
      return allocate(texture.packBuffer, std::uint64_t{2} * work_bytes(texture), WorkBuffer::shrunk_pixels);
    case OutputMode::AsIs:
      return {};
    case OutputMode::TruecolorUpsideDown:
      // Every paletted image goes through packBuffer, with or without
      // palette entries in the file.
      if (!ssh::is_paletted(texture.pixelType)) return {};
      return allocate(texture.packBuffer, std::uint64_t{4} * work_bytes(texture), WorkBuffer::upside_down_pixels);
  }
  return {WorkBuffer::pixels, 0};
}

void write_tga(ssh::SshTexture& texture, OutputMode mode, TgaWorkArea& work, ByteSink& sink) {
  switch (mode) {
    case OutputMode::Shrink: write_shrunk(texture, work, sink); break;
    case OutputMode::AsIs: write_as_is(texture, work, sink); break;
    case OutputMode::TruecolorUpsideDown: write_truecolor_upside_down(texture, work, sink); break;
  }
}

}  // namespace tga
