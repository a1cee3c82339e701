/*
 * Reads a PNG or TGA file from memory into RGBA pixels, choosing the reader by the file's content.
 * Both read_image overloads go through read_picture and read_with; the one with a target also asks
 * for an exact size. A refused size comes back separately from the error text, so that overload
 * can reword the message to name the texture's image.
 */
#include "grimkit/image_read.h"

#include <optional>

#include "bytes/text.h"
#include "grimkit/fault_text.h"
#include "png/png_read.h"
#include "tga/tga_read.h"

namespace grimkit {
namespace {

using Wanted = std::optional<grim::PictureDimensions>;

// One reader's attempt: `wrong` gets the picture's size when the fault is
// that it is not the size wanted.
template <typename Fault, typename Reader>
bool read_with(Reader reader, std::span<const std::uint8_t> file, const Wanted& wanted, RgbaPixels& image,
               std::string& error, Wanted& wrong) {
  Fault fault;
  if (reader(file, image, fault, wanted)) return true;
  // Both fault types have an error enum with a wrong_size member, so decltype lets one template
  // serve both. For other faults `wrong` stays empty.
  if (fault.error == decltype(fault.error)::wrong_size) wrong = grim::PictureDimensions{fault.width, fault.height};
  error = fault_text(fault);
  return false;
}

bool read_picture(std::span<const std::uint8_t> file, const Wanted& wanted, RgbaPixels& image, std::string& error,
                  Wanted& wrong) {
  // PNG is tried first, and a file that passes is_png is never offered to the TGA reader, even
  // when reading it fails.
  if (png::is_png(file)) return read_with<png::PngReadFault>(png::read_png, file, wanted, image, error, wrong);
  if (tga::looks_like_tga(file)) return read_with<tga::TgaReadFault>(tga::read_tga, file, wanted, image, error, wrong);
  error = kNotAPictureText;
  return false;
}

}  // namespace

bool read_image(std::span<const std::uint8_t> file, RgbaPixels& image, std::string& error) {
  Wanted wrong;
  // No size is asked for, so `wrong` is a mere placeholder here.
  return read_picture(file, std::nullopt, image, error, wrong);
}

bool read_image(std::span<const std::uint8_t> file, const PictureTarget& target, RgbaPixels& image,
                std::string& error) {
  Wanted wrong;
  if (read_picture(file, grim::PictureDimensions{target.width, target.height}, image, error, wrong)) return true;
  // Replaces the general text that read_with has already put in `error`; other faults keep theirs.
  if (wrong) error = wrong_size_text(wrong->width, wrong->height, target);
  return false;
}

std::string wrong_size_text(std::uint32_t width, std::uint32_t height, const PictureTarget& target) {
  return grim::format_text("the picture is %ux%u, image %u of the texture is %ux%u", width, height, target.index,
                           target.width, target.height);
}

}  // namespace grimkit
