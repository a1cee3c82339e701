/*
 * Maps decoder statuses and SSH file parts to sentence fragments without capital or line end,
 * which the caller's message completes. Neither function returns null, so the result can go
 * straight to a %s.
 */
#include "words/format_words.h"

namespace grim::words {

const char* refpack_status(refpack::RefpackStatus status) {
  switch (status) {
    case refpack::RefpackStatus::Complete:
      // Unbaler asks only after a status other than Complete, so its messages don't end in this
      // empty text.
      return "";
    case refpack::RefpackStatus::SourceTruncated:
      return "it runs past its stored bytes without a stop command";
    case refpack::RefpackStatus::OutputOverflow:
      return "it would write past the end of the entry";
    case refpack::RefpackStatus::DistanceTooFar:
      return "it copies from before the start of the entry";
  }
  return "";
}

const char* ssh_part(ssh::Part part) {
  switch (part) {
    case ssh::Part::file_header: return "file header";
    case ssh::Part::image_directory: return "image directory";
    case ssh::Part::image_header: return "image header";
    case ssh::Part::image_data: return "image data";
    case ssh::Part::palette_header: return "palette header";
    case ssh::Part::palette: return "palette";
  }
  return "";
}

}  // namespace grim::words
