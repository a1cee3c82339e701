#pragma once

// grimkit list: what each FILE holds, as aligned text or as one JSON document.
//
// Text: one block per FILE, a header "PATH: KIND, N entries" and a line per
// entry, blocks apart by an empty line:
//   archive  unpacked size, stored size, stored|refpack|folder, path
//   bank     data bytes, vag|mp2, rate in Hz, duration in seconds, name
//   texture  index, tag, 4-bit|8-bit|24-bit|32-bit, WIDTHxHEIGHT, palette colours
// A damaged entry shows "damaged" in its third column (the second for a
// bank) and "-" for the values it lacks; its message goes to standard error.

#include "platform/console.h"
#include "grimkit/options.h"

namespace grimkit {

// Lists options.files in order. Returns the exit status: 0 when every FILE
// and every entry could be listed, 1 otherwise (the rest still list).
int run_list(const Options& options, grim::Console& console);

}  // namespace grimkit
