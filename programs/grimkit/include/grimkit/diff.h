#pragma once

// grimkit diff [--json] A B: what changed from A to B, two archives, two
// banks or two textures (docs/diff.md has the output forms and the order).
//
// Text: one line per difference, "added", "removed" or "changed" in a column
// of seven, then the name and what changed:
//   changed poem.txt: 145 -> 150 bytes
//   added   maps/new.map: 12 bytes
//   changed tex/wall.ssh: 108 -> 108 bytes
//     changed image 1 door: 3 of 4 pixels differ
// An archive entry that is a texture or bank on both sides has the lines of
// its images or sounds below it, two spaces in. Nothing at all when the two
// hold the same entries with the same content.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "grimkit/options.h"
#include "platform/console.h"

namespace grimkit {

// One of the two files, in memory, with the name the output gives it.
struct DiffInput {
  std::string path;
  std::span<const std::uint8_t> bytes;
};

struct DiffReport {
  int status = 0;     // 0: the same; 1: they differ; 2: trouble (a file or an entry that cannot be read)
  std::string text;   // standard output of the text form
  std::string json;   // the JSON document; empty when a whole file could not be read
  std::vector<std::string> messages;  // each a line for standard error, "grimkit: " and line end included
};

// Compares two whole files of one kind.
DiffReport diff_files(const DiffInput& a, const DiffInput& b);

// The diff command: options.files holds A and B. Returns the exit status.
int run_diff(const Options& options, grim::Console& console);

}  // namespace grimkit
