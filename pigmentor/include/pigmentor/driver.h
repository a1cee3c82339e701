#pragma once

// The top of the converter: banner, option, and for each file named on
// the command line: load, prepare the work buffers, create "<name>.tga"
// beside it and hand the texture to the writer of the run's mode.

#include <cstdio>
#include <span>
#include <string>

#include "pigmentor/console.h"
#include "pigmentor/ssh_texture.h"
#include "pigmentor/tga.h"

namespace pigmentor {

// The output mode of the whole run; the value is the row of its option.
enum class OutputMode { Shrink = 0, AsIs = 1, TruecolorUpsideDown = 2 };

struct ModeOption {
  bool supported = true;  // false: an argument that begins with '-' and is no option word
  OutputMode mode = OutputMode::Shrink;
  std::size_t firstFile = 1;  // index of the first file argument (program name at 0)
};

// The usage text, on `err`.
void show_option_help(std::FILE* err);

// Reads the first argument after the program name. Only that one can be an
// option; it is matched in any mix of upper and lower case.
ModeOption parse_mode_option(const std::string& argument);

// The input path with its extension (from the last '.' after the last '/'
// or '\') replaced by ".tga", or ".tga" appended when there is none.
std::string tga_output_path(const std::string& sourcePath);

// workPixels for the writers: 4-bit indices expanded to one a byte, the
// 8-bit palette reordered (workPixels is then pixels itself), a buffer for
// truecolor images. False after its message.
bool prepare_work_pixels(SshTexture& texture, std::FILE* err);
// packBuffer for the mode's writer. False after its message.
bool prepare_pack_buffer(SshTexture& texture, OutputMode mode, std::FILE* err);
// Calls the writer of `mode`.
void write_tga(SshTexture& texture, OutputMode mode, TgaWorkArea& work);

// Prepares the work buffers of the loaded texture, creates its output file
// and calls the mode's writer. True when the file was written and closed in
// full; false after a failure whose message (beginning "\n\t") it printed.
bool convert_texture(SshTexture& texture, OutputMode mode, TgaWorkArea& work, std::FILE* err);

// The conversion of one SSH file held in memory into `out`, as the program
// does it but without files: for the tests, the fuzz target and the
// benchmarks. False when the texture was refused (message on `err`).
bool convert_in_memory(std::span<const std::uint8_t> ssh, OutputMode mode, TgaWorkArea& work, ByteSink& out,
                       std::FILE* err);

// Frees every buffer of the texture (8-bit images share pixels and
// workPixels) and forgets its output.
void release_texture(SshTexture& texture);

// The whole program: args[0] is the program name. Returns the exit status.
int run_pigmentor(std::span<const std::string> args, const Console& console);

}  // namespace pigmentor
