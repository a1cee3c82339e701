#pragma once

// grimkit pack: game files made again from edited files.
//
//   grimkit pack DIR -o OUT.LNK [--like ORIGINAL.LNK] [--store | --level 1-9]
//   grimkit pack DIR -o OUT.LNK --like ORIGINAL.LNK --deep [--nearest] [-j N]
//   grimkit pack DIR -o OUT.SDT --like ORIGINAL.SDT
//   grimkit pack IMAGE|DIR -o OUT.ssh --like ORIGINAL.ssh [--nearest]
//
// What is made follows the original's kind, found by its content; without
// --like an archive is made. The output is written beside its name and moved
// over it once complete, and is never one of the files read. With --deep the
// textures and banks that extract --deep converted are made again from their
// pictures and sounds (deep_pack.h); without it, a tree where such a form
// stands in place of its entry is refused.

#include "platform/console.h"
#include "platform/input_tree.h"
#include "platform/replace_file.h"
#include "grimkit/options.h"

namespace grimkit {

// The level a new or changed archive entry is compressed at when no --level is given.
inline constexpr unsigned kDefaultPackLevel = 6;

// Runs the pack on the disk; returns 0 when the output was written, 1 when
// it was not (after the messages on standard error), 2 when an option does
// not fit the original's kind (--store or --level with no archive, --nearest
// with no texture and no --deep, --deep with no archive), with the hint to
// --help.
int run_pack(const Options& options, grim::Console& console);

// The same with DIR and the original read through trees of `inputs` and the
// output written through `output`, which is never handed a file read.
int pack_with(const Options& options, grim::InputTreeOpener& inputs, grim::FileReplacer& output,
              grim::Console& console);

}  // namespace grimkit
