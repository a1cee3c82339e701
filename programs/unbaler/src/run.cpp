/*
 * Carries one run from the command line to the exit status. The archive is opened, recognised by
 * its first bytes and loaded whole, and the extraction then works on that image, not on the file.
 * Each step that fails prints its own message and ends the run with 1.
 */
#include <cstdint>
#include <string>

#include "platform/file_identity.h"
#include "platform/input_image.h"
#include "platform/output_tree.h"
#include "unbaler/messages.h"
#include "unbaler/unbaler.h"

namespace unbaler {

bool check_archive(grim::ByteSource& archive) {
  std::uint8_t start[8];
  // A short read ends the test first, so the unfilled array is never examined.
  return archive.read_exact(0, start) && lnk::is_vezoduza_start(start);
}

bool load_archive(grim::InputFile& file, const std::string& shown_path, grim::Console& console,
                  grim::InputImage& image) {
  switch (const grim::WholeRead read = image.load(file)) {
    case grim::WholeRead::done:
      return true;
    case grim::WholeRead::too_large:
    case grim::WholeRead::no_memory:
      console.err(load_failure_message(file.size(), read == grim::WholeRead::too_large));
      return false;
    case grim::WholeRead::read_failed:
      console.err(read_failure_message(shown_path, file.error_text()));
      return false;
  }
  return false;
}

int run(std::span<const std::string> arguments, grim::Console& process_console, grim::OutputTreeOpener& trees) {
  // Few lines, each pushed out as it is printed: a log shows how far a long
  // extraction has come.
  grim::FlushingConsole console(process_console);
  console.out(line_text(Line::banner));
  if (arguments.size() != 1) {
    console.err(line_text(Line::usage));
    return 1;
  }
  const std::string& path = arguments[0];
  const std::string shown = grim::printable(path);

  grim::InputFile file;
  if (!file.open(path.c_str())) {
    console.err(open_failure_message(shown, file.error_text()));
    return 1;
  }
  if (!check_archive(file)) {
    // A nonzero error means the system failed to read; otherwise the file is too short or starts
    // with other bytes.
    if (file.last_short_read().error != 0)
      console.err(read_failure_message(shown, file.error_text()));
    else
      console.err(not_an_archive_message(shown));
    return 1;
  }
  grim::InputImage archiveImage;
  if (!load_archive(file, shown, console, archiveImage)) return 1;
  // The file read, and the name given with whatever it leads to.
  grim::InputFiles inputs = grim::identify_inputs(arguments);
  // The name may by now lead to another file than the one opened, so the opened file's own
  // identity is added. This must precede close().
  if (!inputs.contains(file.identity())) inputs.add(file.identity());
  file.close();

  Extraction extraction(archiveImage.span(), trees, console);
  extraction.inputs = &inputs;
  extraction.image = &archiveImage;
  extraction.archiveName = shown;
  const bool extracted = extract_archive(extraction, path.c_str());
  // The extraction holds a span and a pointer into the image, so it can go only after the walk.
  archiveImage.release();
  if (!extracted) return 1;
  console.out(line_text(Line::extracted));
  return 0;
}

}  // namespace unbaler
