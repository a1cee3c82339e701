#pragma once

// The buffers that the three output modes write from, prepared for one
// loaded texture, and the call of a mode's writer. A buffer that cannot be
// had is a BufferFault: which buffer and the bytes it would have held.

#include <cstdint>

#include "ssh/ssh_texture.h"
#include "tga/byte_sink.h"
#include "tga/tga.h"

namespace tga {

// The output mode of a conversion; the value is the row of its option.
enum class OutputMode { Shrink = 0, AsIs = 1, TruecolorUpsideDown = 2 };

enum class WorkBuffer : std::uint8_t { none, pixels, shrunk_pixels, upside_down_pixels };

struct BufferFault {
  WorkBuffer buffer = WorkBuffer::none;  // none: every buffer was had
  std::uint64_t size = 0;                // bytes asked for

  bool ok() const { return buffer == WorkBuffer::none; }
};

// workPixels for the writers: 4-bit indices expanded to one a byte, the
// 8-bit palette reordered (workPixels is then pixels itself), a buffer for
// truecolor images.
BufferFault prepare_work_pixels(ssh::SshTexture& texture);
// packBuffer for the mode's writer.
BufferFault prepare_pack_buffer(ssh::SshTexture& texture, OutputMode mode);
// Calls the writer of `mode`.
void write_tga(ssh::SshTexture& texture, OutputMode mode, TgaWorkArea& work, ByteSink& sink);

}  // namespace tga
