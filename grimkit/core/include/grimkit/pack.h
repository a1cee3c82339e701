#pragma once

// grimkit pack: game files made again from edited files.
//
//   grimkit pack DIR -o OUT.LNK [--like ORIGINAL.LNK] [--store | --level 1-9]
//   grimkit pack DIR -o OUT.SDT --like ORIGINAL.SDT
//   grimkit pack IMAGE|DIR -o OUT.ssh --like ORIGINAL.ssh [--nearest]
//
// What is made follows the original's kind, found by its content; without
// --like an archive is made. The output is written beside its name and moved
// over it once complete, and is never one of the files read.

#include <span>
#include <string>

#include "common/console.h"

namespace grimkit {

struct PackOptions {
  std::string source;         // DIR, or an image file for a texture
  std::string output;         // -o, --output
  std::string like;           // --like; empty for a new archive
  bool store = false;         // --store: no RefPack compression
  unsigned level = 0;         // --level 1-9; 0 for the default
  bool nearest = false;       // --nearest: colours outside a palette take its nearest
};

// The level a new or changed archive entry is compressed at when no --level is given.
inline constexpr unsigned kDefaultPackLevel = 9;

// Parses the arguments behind "pack". False, with a one-line message, for a
// wrong command line.
bool parse_pack_command_line(std::span<const std::string> arguments, PackOptions& options, std::string& error);

// Runs the pack; returns 0 when the output was written, 1 when it was not
// (after the messages on standard error).
int run_pack(const PackOptions& options, grim::Console& console);

}  // namespace grimkit
