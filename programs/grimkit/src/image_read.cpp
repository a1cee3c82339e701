#include "grimkit/image_read.h"

#include "grimkit/fault_text.h"
#include "png/png_read.h"
#include "tga/tga_read.h"

namespace grimkit {
namespace {

template <typename Fault, typename Reader>
bool read_with(Reader reader, std::span<const std::uint8_t> file, RgbaPixels& image, std::string& error) {
  Fault fault;
  if (reader(file, image, fault)) return true;
  error = fault_text(fault);
  return false;
}

}  // namespace

bool read_image(std::span<const std::uint8_t> file, RgbaPixels& image, std::string& error) {
  if (png::is_png(file)) return read_with<png::PngReadFault>(png::read_png, file, image, error);
  return read_with<tga::TgaReadFault>(tga::read_tga, file, image, error);
}

}  // namespace grimkit
