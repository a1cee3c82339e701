#pragma once

// pack --deep: the way back from `extract --deep`. An archive entry that is
// a texture or a sound bank was extracted as its converted form beside the
// entry's name: `a/b.ssh` as `a/b.png` or `a/b.tga` (one image) or the folder
// `a/b/` of its images, `snd/V.SDT` as the folder `snd/V/` of its sounds.
// Here each such form found in the tree read from DIR is rebuilt into the
// entry (pack_rebuild.h, the rules of `pack --like` for one texture or bank)
// and put in its place, so that the archive writer sees the entry's own
// name; an unchanged form rebuilds to the entry's bytes, which the writer
// keeps where they lie.
//
// Which entries are textures and banks is found by their content, as
// extract finds it; which form stands for one by its name (and a picture's
// content, where an entry's own name is that of its picture). The entries
// are decoded and rebuilt on `jobs` threads; the messages come in the
// entries' order, the same for every number of threads.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "grimkit/entries.h"
#include "grimkit/pack_rebuild.h"
#include "lnk/archive_writer.h"

namespace grimkit {

struct DeepSettings {
  // The original archive and DIR (without trailing separators) as the user
  // named them; the messages make them printable.
  std::string original;
  std::string root;
  bool nearest = false;
  unsigned jobs = 1;
  // Reads the file at `relative` in DIR; false with the reason in `error`.
  // The tree handed in holds the names alone: the forms are read through
  // this as they are rebuilt, on any of the `jobs` threads at once.
  std::function<bool(const std::string& relative, std::vector<std::uint8_t>& bytes, std::string& error)> read;
};

// Replaces in `tree` (DIR by its names) every converted form of a texture or
// bank entry of `original` by the entry rebuilt from it, which holds its
// bytes (the tree's other files hold none). False, with every entry's
// refusal in `notes` (each one line, in the entries' order), when a form
// does not rebuild, stands beside the entry it stands for, or stands for two
// entries at once; `tree` is then left as it was read.
//
// An entry whose form rebuilt to the original entry's own content is put in
// the tree without bytes and listed in `kept` with the original's entry
// (whose bytes are unpacked again when the writer asks), so that the
// unchanged entries of a whole game are not all held at once.
using KeptEntries = std::unordered_map<const lnk::PackFile*, ArchiveEntry>;
bool rebuild_deep_entries(std::span<const std::uint8_t> original, lnk::PackFolder& tree,
                          const DeepSettings& settings, KeptEntries& kept, PackNotes& notes);

// Without --deep: false, with the refusal in `notes`, when a texture or bank
// entry of `original` is missing from `tree` and its converted form stands
// in its place (the first such entry), as packing it would lose the entry.
bool check_no_converted_forms(std::span<const std::uint8_t> original, const lnk::PackFolder& tree,
                              const DeepSettings& settings, PackNotes& notes);

}  // namespace grimkit
