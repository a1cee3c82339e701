/*
 * Reads an SSH file's image into a texture and turns a refusal into one line on the console's
 * error output. Opening by path leads into reading from any byte source, so both ways in share the
 * same messages. Either gives 1 for a texture ready to convert and 0 after a failure, on which the
 * run goes on to its next file.
 */
#include "pigmentor/texture_input.h"

#include <cstring>

#include "bytes/text.h"
#include "platform/input_file.h"
#include "words/format_words.h"

namespace pigmentor {
namespace {

using ull = unsigned long long;

// The converter's message for a refused file, on standard error; `name` is
// the input as messages show it.
void say_read_fault(const ssh::Fault& fault, const std::string& name, grim::Console& console) {
  const char* shown = name.c_str();
  switch (fault.code) {
    case ssh::FaultCode::not_ssh: console.errf("%s isn't a valid SSH file\n", shown); return;
    case ssh::FaultCode::read_failed:
      console.errf("Couldn't read %s: %s\n", shown, std::strerror(fault.systemError));
      return;
    case ssh::FaultCode::truncated:
      console.errf("%s is truncated: the %s needs %llu bytes from offset %llu, the file holds %llu\n", shown,
                   grim::words::ssh_part(fault.part), static_cast<ull>(fault.needed), static_cast<ull>(fault.offset),
                   static_cast<ull>(fault.fileSize));
      return;
    case ssh::FaultCode::unknown_type: console.errf("%s's image type is unknown (%u)\n", shown, fault.pixelType); return;
    case ssh::FaultCode::too_large:
      console.errf("%s's image is too large (%u x %u pixels)\n", shown, fault.width, fault.height);
      return;
    case ssh::FaultCode::data_too_short:
      console.errf("%s's image data is too short for %u x %u pixels (%u bytes)\n", shown, fault.width, fault.height,
                   fault.pixelBytes);
      return;
    case ssh::FaultCode::no_memory:
      console.errf("Couldn't allocate %u bytes for %s's image data\n", fault.pixelBytes, shown);
      return;
    case ssh::FaultCode::none:
    case ssh::FaultCode::no_such_image:  // the converter reads the first image only
      return;
  }
}

}  // namespace

int load_ssh_texture(ssh::SshTexture& texture, const std::string& path, grim::Console& console) {
  grim::InputFile file;
  // An open failure is reported here because the read step takes a source that is already open.
  if (!file.open(path.c_str())) {
    console.errf("Couldn't open %s: %s\n", grim::printable(path).c_str(), file.error_text().c_str());
    return 0;
  }
  return read_ssh_texture(texture, file, path, console);
}

int read_ssh_texture(ssh::SshTexture& texture, grim::ByteSource& source, const std::string& path,
                     grim::Console& console) {
  const ssh::TextureRead read = ssh::read_ssh_texture(texture, source);
  const std::string shown = grim::printable(path);
  // This stands before the fault check, so a file that is then refused can give both the warning
  // and its fault message.
  if (read.moreImages != 0)
    console.errf("Warning: %s contains more than one image (%u images reported in the header)\n", shown.c_str(),
                 read.moreImages);
  if (!read.ok()) {
    say_read_fault(read.fault, shown, console);
    return 0;
  }
  // Set only on success, and from the raw path rather than `shown`: the driver derives the
  // output's name and folder from it, so the printable form would not do.
  texture.sourcePath = path;
  return 1;
}

}  // namespace pigmentor
