#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "bytes/byte_buffer.h"
#include "platform/console.h"
#include "platform/input_file.h"
#include "platform/input_image.h"
#include "unbaler/extract.h"

namespace unbaler {

// True when `archive` begins with the 8 bytes of a VEZODUZA archive (read as
// one block: a file of fewer bytes is no archive).
bool check_archive(grim::ByteSource& archive);

// Takes the whole of `file` into `image` (mapped, or read where it cannot
// be mapped or was cut since it was opened). A file larger than this build can
// hold in memory (wider than size_t) is refused before anything is
// allocated, so a size is never cut to fit. False after printing the
// message; `shown_path` names the file in it.
bool load_archive(grim::InputFile& file, const std::string& shown_path, grim::Console& console,
                  grim::InputImage& image);

// The whole program: banner, command line (`arguments` without the program's
// name: exactly one, the archive), loading, extraction into `files`, closing
// line. Returns the exit status (0 after a complete extraction, 1 after any
// error). The archive itself is protected: no output may replace it, by the
// name given or by any other.
int run(std::span<const std::string> arguments, grim::Console& console, grim::OutputTreeOpener& trees);

}  // namespace unbaler
