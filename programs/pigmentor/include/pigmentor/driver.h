#pragma once

// The top of the converter: banner, option, and for each file named on
// the command line: load, prepare the work buffers, create "<name>.tga"
// beside it and hand the texture to the writer of the run's mode.

#include <span>
#include <string>

#include "platform/console.h"
#include "platform/file_identity.h"
#include "platform/output_tree.h"
#include "ssh/ssh_texture.h"
#include "tga/byte_sink.h"
#include "tga/tga.h"
#include "tga/work_buffers.h"
#include "pigmentor/texture_input.h"

namespace pigmentor {

// The records of the formats that the converter hands between its steps.
using ssh::SshTexture;
using tga::ByteSink;
using tga::CollectingSink;
using tga::TgaWorkArea;

// The output mode of the whole run.
using tga::OutputMode;

struct ModeOption {
  bool supported = true;  // false: an argument that begins with '-' and is no option word
  OutputMode mode = OutputMode::Shrink;
  std::size_t firstFile = 0;  // index of the first file argument
};

// The usage text, on standard error.
void show_option_help(grim::Console& console);

// Reads the first argument. Only that one can be an option; it is matched
// in any mix of upper and lower case.
ModeOption parse_mode_option(const std::string& argument);

// The input path with its extension (from the last '.' after the last '/'
// or '\') replaced by ".tga", or ".tga" appended when there is none.
std::string tga_output_path(const std::string& sourcePath);

// Where the output of a texture goes: the folder of the input as the user
// named it, the root of its output tree, and the file's name in it. The
// folder is named by its "." entry, so that a link in the user's path to it
// is followed as the user meant (even at its last component) while nothing
// below it ever is: tex/wall.ssh gives "tex/." and "wall.tga", wall gives
// "." and "wall.tga". On Windows "\\" also ends a folder, and D:wall gives
// "D:." and "wall.tga".
struct OutputPlace {
  std::string folder;
  std::string name;
};
OutputPlace tga_output_place(const std::string& sourcePath);

// True when both paths exist and lead to the very same file (not merely the
// same text).
bool is_same_file(const std::string& first, const std::string& second);

// Prepares the work buffers of the loaded texture, creates its output file
// in the tree of the input's folder (from `trees`; no output replaces one of
// `inputs`) and calls the mode's writer. True when the file was written and
// closed in full; false after a failure whose message (beginning "\n\t") it
// printed. A file that was created is closed either way.
bool convert_texture(SshTexture& texture, OutputMode mode, TgaWorkArea& work, grim::OutputTreeOpener& trees,
                     const grim::InputFiles& inputs, grim::Console& console);

// The whole program. `arguments` are the command line without the program
// name; the TGA files go into the trees that `trees` opens. Returns the exit
// status.
int run(std::span<const std::string> arguments, grim::Console& console, grim::OutputTreeOpener& trees);

}  // namespace pigmentor
