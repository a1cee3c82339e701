#include <cstdint>
#include <string>

#include "platform/file_identity.h"
#include "platform/input_image.h"
#include "platform/output_tree.h"
#include "unbaler/unbaler.h"

namespace unbaler {

bool check_archive(grim::ByteSource& archive) {
  std::uint8_t start[8];
  return archive.read_exact(0, start) && lnk::is_vezoduza_start(start);
}

bool load_archive(grim::InputFile& file, const std::string& shown_path, grim::Console& console,
                  grim::InputImage& image) {
  const auto size = static_cast<unsigned long long>(file.size());
  switch (image.load(file)) {
    case grim::WholeRead::done:
      return true;
    case grim::WholeRead::too_large:
      console.errf("Couldn't allocate %llu bytes for loading the file into memory: this build can hold at most "
                   "%zu bytes\n",
                   size, SIZE_MAX);
      return false;
    case grim::WholeRead::no_memory:
      console.errf("Couldn't allocate %llu bytes for loading the file into memory\n", size);
      return false;
    case grim::WholeRead::read_failed:
      console.errf("Couldn't read %s: %s\n", shown_path.c_str(), file.error_text().c_str());
      return false;
  }
  return false;
}

int run(std::span<const std::string> arguments, grim::Console& process_console, grim::OutputTreeOpener& trees) {
  // Few lines, each pushed out as it is printed: a log shows how far a long
  // extraction has come.
  grim::FlushingConsole console(process_console);
  console.out("\t\tGrimspire VEZODUZA extractor by Brannoxvel\n");
  if (arguments.size() != 1) {
    console.err("Usage: Unbaler.exe <VEZODUZA.LNK>\n");
    return 1;
  }
  const std::string& path = arguments[0];
  const std::string shown = grim::printable(path);

  grim::InputFile file;
  if (!file.open(path.c_str())) {
    console.errf("Couldn't open %s: %s\n", shown.c_str(), file.error_text().c_str());
    return 1;
  }
  if (!check_archive(file)) {
    if (file.last_short_read().error != 0)
      console.errf("Couldn't read %s: %s\n", shown.c_str(), file.error_text().c_str());
    else
      console.errf("%s doesn't appear to be Grimspire's VEZODUZA archive.\n", shown.c_str());
    return 1;
  }
  grim::InputImage archiveImage;
  if (!load_archive(file, shown, console, archiveImage)) return 1;
  // The file read, and the name given with whatever it leads to.
  grim::InputFiles inputs = grim::identify_inputs(arguments);
  if (!inputs.contains(file.identity())) inputs.add(file.identity());
  file.close();

  Extraction extraction(archiveImage.span(), trees, console);
  extraction.inputs = &inputs;
  extraction.image = &archiveImage;
  extraction.archiveName = shown;
  const bool extracted = extract_archive(extraction, path.c_str());
  archiveImage.release();
  if (!extracted) return 1;
  console.out("The archive has been successfully extracted.\n");
  return 0;
}

}  // namespace unbaler
