#pragma once

// A texture or a sound bank made again from the files extract gives of it,
// the one way back that both `pack --like ORIGINAL.ssh|.SDT` and, for each
// such entry of an archive, `pack --deep --like ORIGINAL.LNK` take:
//
//   texture  a picture (one image), or a folder of NN.png / NN-TAG.png (or
//            .tga); a paletted image keeps its palette, a colour outside it
//            is refused (or takes the nearest entry with `nearest`);
//   bank     a folder of its sounds: NAME.wav (encoded anew unless it holds
//            the samples the entry decodes to), NAME.vag, NAME.mp2.
//
// Nothing here prints: what a rebuild has to say (files left out, the
// refusal that ends it) is collected in order, so that threads can rebuild
// many entries and their messages still come out in the entries' order.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_tree.h"

namespace grimkit {

// The messages of one rebuild, in order: "left out" warnings, and when it
// failed, its refusal last. Each is "PATH: TEXT" behind "grimkit: ".
struct PackNotes {
  struct Line {
    std::string path;
    std::string text;
  };
  std::vector<Line> lines;
  bool failed = false;

  void warn(std::string path, std::string text) { lines.push_back({std::move(path), std::move(text)}); }
  // Adds the refusal; returns false for the caller to return.
  bool fail(std::string path, std::string text) {
    warn(std::move(path), std::move(text));
    failed = true;
    return false;
  }
};

// The files a texture or bank is rebuilt from: a folder, or (a texture of
// one image) the picture itself. Paths are "/"-separated below the root; ""
// is the root.
class RebuildFiles {
 public:
  enum class Found { absent, file, other };
  virtual ~RebuildFiles() = default;
  // What `relative` names: a regular file only when every part of the way is
  // a real folder; `other` (with `other_at` naming it) when a link or another
  // object stands at the name or on the way.
  virtual Found find(std::string_view relative, std::string& other_at) = 0;
  // The root's entries when it is a folder; `failed`, with the reason, when
  // it cannot be read at all (`error` also tells why a `file` is no folder).
  enum class Root { folder, file, failed };
  virtual Root root_entries(std::vector<grim::ListedEntry>& entries, std::string& error) = 0;
  virtual bool read(std::string_view relative, std::vector<std::uint8_t>& bytes, std::string& error) = 0;
  // `relative` as messages name it.
  virtual std::string shown(std::string_view relative) const = 0;
};

// The text for a link or other object in the way, which pack never follows.
inline constexpr const char* kNotFollowedText =
    "it is not a regular file or a folder (a link, say), which pack never follows";

// `original` (a bank; `shown` names it) with the sounds `files` holds; false
// with the refusal in `notes`. With `allow_empty`, a bank without entries
// rebuilds from a folder without files (deep: its folder is all extract
// leaves of it); otherwise a folder that names no sound is refused.
bool rebuild_bank_from(std::span<const std::uint8_t> original, const std::string& shown, RebuildFiles& files,
                       bool allow_empty, std::vector<std::uint8_t>& bank, PackNotes& notes);

// `texture` (changed in place; `shown` names it) with the pictures `files`
// holds; false with the refusal in `notes`.
bool rebuild_texture_from(std::vector<std::uint8_t>& texture, const std::string& shown, RebuildFiles& files,
                          bool nearest, PackNotes& notes);

}  // namespace grimkit
