#pragma once

// grimkit extract: every FILE of the command line written below
// options.directory, converted as the options say.
//
//   archive PATH/NAME.EXT  ->  DIR/NAME/ with the archive's tree
//   bank                   ->  DIR/NAME/ with one file per sound
//   texture, one image     ->  DIR/NAME.png (.tga)
//   texture, several       ->  DIR/NAME/NN.png or NN-TAG.png
//
// Entries are converted and their files written on options.jobs threads;
// what one file decides for the next (the folders on the way, a name written
// again or spelt otherwise, the output budget) is decided in input order, and
// every message is told in input order, so the files and the messages are
// the same for every number of jobs. A FILE is mapped, not read whole: the
// run holds the pages of the entries in hand, not the FILE.
//
// Messages, on standard error:
//   grimkit: FILE: message               the FILE itself (open, kind, damage;
//                                        "the file ended early" after its
//                                        last entry when it was cut while
//                                        it was read)
//   grimkit: FILE: ENTRY: message        one entry (ENTRY: its path inside an
//                                        archive, a sound's name, "image N")
//   grimkit: OUTPUT: message             an output that could not be written
//                                        (nothing is left at its name; a
//                                        full disk ends its FILE there)
//   grimkit: FILE: ENTRY: its name becomes the same file as OUTPUT on this
//                                        system: two spellings that the
//                                        system takes for one file, the
//                                        first kept
//   grimkit: PATTERN: no entry matched   after the run, each -i that took no
//                                        entry of any FILE (status 1)
// With -v each file written is printed on standard output as OUTPUT: its
// path below DIR, with DIR as given in front when -C was given (so the line
// names the file from the current folder either way).

#include <cstdint>
#include <functional>
#include <string>

#include "bytes/byte_buffer.h"
#include "platform/console.h"
#include "platform/output_tree.h"
#include "platform/same_file_names.h"
#include "grimkit/options.h"
#include "grimkit/progress.h"

namespace grimkit {

// Extracts options.files in order into a grim::DiskTree rooted at
// options.directory (made with its parents when missing), the inputs kept
// from ever being outputs. The progress line is shown when standard error
// is a terminal and -q is not given. Returns the exit status: 0 when every
// FILE and every entry was handled, 1 when any failed (the others still are).
int run_extract(const Options& options, grim::Console& console);

struct ExtractSettings {
  bool progress = false;      // show the progress line
  ProgressLine::Clock clock;  // the steady clock when empty
  std::size_t columns = 0;    // the terminal's width for the progress line; 0: unknown
  // Reads one FILE whole (load_input when empty); fuzz targets hand in
  // their bytes here instead.
  std::function<bool(const std::string& path, grim::ByteBuffer& bytes, std::string& error)> load;
  // What each FILE may write, in bytes; 0: grim::output_budget_for its size.
  std::uint64_t output_budget = 0;
  // How the system tells file names apart (two spellings that it takes for
  // one file are refused): the tests choose the rule of another system.
  grim::NameRule names = grim::kSystemNameRule;
};

// The same into `tree`, whose root stands for options.directory.
int extract_into(grim::OutputTree& tree, const Options& options, grim::Console& console,
                 const ExtractSettings& settings = {});

}  // namespace grimkit
