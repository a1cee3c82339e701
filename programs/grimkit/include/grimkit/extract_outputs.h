#pragma once

// What extract makes of each entry, worked out in memory before anything is
// written: a list of outputs (folders to make, files with their bytes, and
// messages about entries that failed), in the order they are to be written
// and reported. Worker threads build these; extract.cpp plans them in input
// order and has the files written (most of them on the workers), so nothing
// here touches the disk or prints.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "grimkit/entries.h"
#include "grimkit/options.h"
#include "grimkit/texture_image.h"

namespace grimkit {

struct Output {
  enum class Kind { folder, file, error };
  Kind kind = Kind::file;
  // folder, file: the path below the output folder, "/"-separated, without
  // a trailing "/".
  std::string path;
  // file: the entry as messages name it ("DATA.LNK: maps/a.bin").
  // error: the whole message behind "grimkit: ".
  std::string text;
  // file: its bytes, either `owned` or a part of the input that outlives the
  // output (a stored archive entry is written straight from the archive).
  std::vector<std::uint8_t> owned;
  std::span<const std::uint8_t> bytes;
};
using Outputs = std::vector<Output>;

// Adds a message about an entry that failed: `text` is the whole message
// behind "grimkit: ".
void add_error(Outputs& outputs, std::string text);

// How entries are converted: the options that decide it.
struct Conversion {
  ImageFormat image = ImageFormat::png;
  SoundFormat sound = SoundFormat::wav;
  bool deep = false;
  unsigned threads = 1;  // threads for one picture's PNG (the file is the same for any)
};

// The folder or file name an input gets below the output folder: its own
// name (behind its last "/", on Windows also "\\") without its extension
// ("snd/VOICE.SDT" gives "VOICE"; a name that is only an extension, such as
// ".LNK", stays whole).
std::string output_stem(std::string_view path);

// The name of image `image.index` of a texture of `count` images, without its
// extension: the index zero-padded to the width of the largest index ("07"
// of 12), followed by "-" and the tag when the tag is safe as part of a file
// name (see safe_tag).
std::string texture_image_stem(const TextureImageInfo& image, std::size_t count);

// The tag up to its first zero byte when it is not empty and every byte is
// an ASCII letter, a digit, "_", "-" or "."; otherwise empty.
std::string safe_tag(const std::array<std::uint8_t, 4>& tag);

// A name grimkit makes from a sound's name: every control byte as "\xNN"
// (grim::printable), so that no file it writes holds an escape or a line
// end. Extract writes, selects and pack looks for sounds by these names.
std::string sound_output_name(std::string_view name);

// The file a bank entry becomes: Soundsift's name with its control bytes
// escaped (sound_output_name), ".wav" instead of ".vag" when VAG sounds are
// decoded.
std::string bank_file_name(const BankEntry& entry, SoundFormat sound);

// Adds the file of one image of a texture: `stem` + ".png" or ".tga".
// `label` names the image in messages; a PNG is made on up to `threads`
// threads.
void convert_texture_image(std::span<const std::uint8_t> texture, const TextureImageInfo& image,
                           const std::string& stem, const std::string& label, ImageFormat format,
                           Outputs& outputs, unsigned threads = 1);

// Adds every image of a texture: one image as `stem` + extension, several in
// the folder `stem`.
void convert_texture(std::span<const std::uint8_t> texture, const std::string& stem,
                     const std::string& label, ImageFormat format, Outputs& outputs, unsigned threads = 1);

// Adds the file of one bank entry in the folder `folder`.
void convert_bank_entry(const BankEntry& entry, const std::string& folder, const std::string& label,
                        SoundFormat sound, Outputs& outputs);

// Adds every entry of a bank in the folder `folder`.
void convert_bank(std::span<const std::uint8_t> bank, const std::string& folder, const std::string& label,
                  SoundFormat sound, Outputs& outputs);

// Adds one archive entry below the folder `root`: a folder, its file (written
// from the archive when stored, decoded when RefPack) or, with
// conversion.deep, the texture or bank it holds, converted.
void convert_archive_entry(const ArchiveEntry& entry, const std::string& root, const std::string& label,
                           const Conversion& conversion, Outputs& outputs);

}  // namespace grimkit
