/*
 * Tells what kind of file a run of bytes is and gives each kind its word for messages.
 */
#include "grimkit/entries.h"

#include <algorithm>

#include "bytes/byte_fields.h"
#include "platform/console.h"
#include "platform/input_file.h"
#include "grimkit/texture_image.h"
#include "sdt/sound_entry.h"
#include "lnk/archive.h"
#include "lnk/archive_writer.h"
#include "lnk/names.h"
#include "refpack/refpack.h"

namespace grimkit {

// The first test that accepts the bytes decides, so the order settles a file that more than one
// would accept.
FileKind detect_kind(std::span<const std::uint8_t> file) {
  if (is_texture(file)) return FileKind::texture;
  if (lnk::is_vezoduza_start(file)) return FileKind::archive;
  grim::MemorySource source(file);
  // The probe needs somewhere to put the layout; it is dropped here, and list_bank finds it again.
  sdt::BankLayout layout{};
  if (sdt::probe_sdt_bank(source, layout)) return FileKind::bank;
  return FileKind::unknown;
}

const char* kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::texture:
      return "texture";
    case FileKind::archive:
      return "archive";
    case FileKind::bank:
      return "bank";
    case FileKind::unknown:
      break;
  }
  return "unknown";
}

}  // namespace grimkit
