#pragma once

// The image readers against files that Pillow writes: a Python script that
// paints one 13 x 7 RGBA picture (`base`, with every kind of alpha) and then
// saves it in the forms the caller's part of the script names, each as
// NAME.img beside NAME.rgba, Pillow's own RGBA of that file. A reader must
// give exactly those pixels. POSIX only (the script runs /usr/bin/python3).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "bytes/rgba_pixels.h"

namespace grim::test {

// Reads one file; false, with the reason, when refused.
using PictureReader = std::function<bool(std::span<const std::uint8_t>, RgbaPixels&, std::string&)>;

// The PictureReader of a format's reader, which gives a Fault, and `text`,
// the words for it.
template <typename Fault, typename Read, typename Text>
PictureReader reader_of(Read read, Text text) {
  return [=](std::span<const std::uint8_t> file, RgbaPixels& image, std::string& error) {
    Fault fault;
    if (read(file, image, fault)) return true;
    error = text(fault);
    return false;
  };
}

// Runs the script with `forms` behind the painting of `base`, in `folder`;
// `forms` sees `out` (the folder), `base` and save_rgba(name), which writes
// NAME.rgba from NAME.img. True when the script ran.
bool make_pillow_forms(const std::filesystem::path& folder, const std::string& forms);

// Reads every NAME.img of `folder` with `read` and checks its pixels against
// NAME.rgba (reporting each difference as a test failure); the number of
// files read.
std::size_t check_forms(const std::filesystem::path& folder, const PictureReader& read);

}  // namespace grim::test
