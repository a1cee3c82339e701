/*
 * Puts a picture's pixels into one image of a texture file held in memory: the image is loaded
 * first, the writer gets the file bytes together with that loaded texture, and a fault it returns
 * becomes a message naming the image.
 */
#include "grimkit/texture_pack.h"

#include "bytes/text.h"
#include "grimkit/image_read.h"
#include "grimkit/texture_image.h"
#include "ssh/ssh_texture.h"
#include "ssh/ssh_write.h"

namespace grimkit {
namespace {

// Alpha is printed too, so a pixel refused for not being opaque shows why: {255, 0, 16, 128} gives
// "#FF001080".
std::string colour_text(const std::array<std::uint8_t, 4>& rgba) {
  return grim::format_text("#%02X%02X%02X%02X", rgba[0], rgba[1], rgba[2], rgba[3]);
}

// What the writer found wrong with the picture for image `index`, as grimkit
// says it.
std::string write_fault_text(const ssh::WriteFault& fault, unsigned index) {
  const std::string image = "image " + std::to_string(index);
  switch (fault.code) {
    case ssh::WriteFaultCode::none: return {};
    case ssh::WriteFaultCode::size_differs:
      return wrong_size_text(fault.pictureWidth, fault.pictureHeight,
                             PictureTarget{index, fault.imageWidth, fault.imageHeight});
    case ssh::WriteFaultCode::pixels_missing:
      return image + " of the texture holds fewer pixel bytes than its size needs";
    case ssh::WriteFaultCode::not_opaque:
      return grim::format_text("pixel (%zu, %zu) is not opaque (%s), and %s of the texture has no alpha", fault.x,
                               fault.y, colour_text(fault.colour).c_str(), image.c_str());
    case ssh::WriteFaultCode::not_in_palette:
      return grim::format_text("pixel (%zu, %zu) has the colour %s, which is not in the palette of %s "
                               "(--nearest takes the nearest colour of the palette)",
                               fault.x, fault.y, colour_text(fault.colour).c_str(), image.c_str());
  }
  // Reached only by a code outside the cases above, since each of them returns.
  return {};
}

}  // namespace

bool pack_texture_image(std::vector<std::uint8_t>& file, unsigned index, const RgbaPixels& pixels, bool nearest,
                        std::string& error) {
  ssh::SshTexture texture;
  // Declared before the load, so its destructor also runs when the load fails and returns early.
  ssh::TextureRelease release{texture};
  // On failure the load has already filled `error`.
  if (!load_texture_image(file, index, texture, error)) return false;
  const ssh::WriteFault fault = ssh::write_ssh_image(file, texture, pixels, nearest);
  if (fault.ok()) return true;
  error = write_fault_text(fault, index);
  return false;
}

}  // namespace grimkit
