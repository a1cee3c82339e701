#include "pigmentor/driver.h"

#include <cstdint>

#include "bytes/text.h"
#include "pigmentor/tree_file_sink.h"

namespace pigmentor {
namespace {

using ull = unsigned long long;

constexpr const char* kBanner = "\tGrimspire SSH to TGA image converter by Brannoxvel\n\n";

constexpr const char* kUsage =
    "Usage: Pigmentor.exe <option> <file1> <file2> ... <fileN>\n"
    "where <option> is one of the following:\n"
    "\n"
    "-out_shrink\n"
    "\tRemove unused palette entries from paletted images, remove alpha\n"
    "\tchannel from palette entries/truecolor pixels if the alpha value is\n"
    "\tfully opaque for all palette/pixel entries, and apply RLE encoding.\n"
    "\n"
    "-out_asIs\n"
    "\tSave paletted images as paletted and truecolor images\n"
    "\tas truecolor, without removing/altering anything.\n"
    "\n"
    "-out_truecolor_upsideDown\n"
    "\tConvert paletted images to truecolor, then switch the\n"
    "\tpixel data's row order from top-bottom to bottom-top for all\n"
    "\timages; this option is both for maximum compatibility reasons\n"
    "\tand/or in case you wish to use the converted images to mod\n"
    "\tIronveil, since it only accepts bottom-top TGA images\n"
    "\t(good job, Halvard.)\n"
    "\n"
    "If no option is specified, -out_shrink will be used by default.\n";

// Option words in the order of OutputMode.
constexpr const char* kOptionWords[] = {"-out_shrink", "-out_asis", "-out_truecolor_upsidedown"};

// Creates the output file beside the input, in the tree of the input's
// folder. The tree refuses every file that the run reads; when that file is
// the texture's own input, the message says so. Gives the tree with the new
// file open, or null after the message.
grim::OutputTree* open_tga_output(const SshTexture& texture, const std::string& outputPath,
                                  grim::OutputTreeOpener& trees, const grim::InputFiles& inputs,
                                  grim::Console& console) {
  const OutputPlace place = tga_output_place(texture.sourcePath);
  std::string error;
  grim::OutputTree* tree = trees.open(place.folder, false, &inputs, error);
  if (tree != nullptr && tree->create_file(place.name, error)) return tree;
  if (error == grim::kInputRefusalText && is_same_file(texture.sourcePath, outputPath))
    error = "it is the input file itself";
  console.errf("\n\tCouldn't create file %s: %s\n", grim::printable(outputPath).c_str(), error.c_str());
  return nullptr;
}

// The progress line of one file, without a line end. On the process's
// console it goes out at once, so that it shows while the file is converted.
void show_progress(grim::Console& console, const std::string& name) {
  console.outf("Converting %s...", grim::printable(name).c_str());
  console.flush_out();
}

}  // namespace

void show_option_help(grim::Console& console) { console.err(kUsage); }

ModeOption parse_mode_option(const std::string& argument) {
  ModeOption option;
  if (argument.empty() || argument[0] != '-') return option;
  std::string lower = argument;
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  option.firstFile = 1;
  for (std::size_t row = 0; row < std::size(kOptionWords); ++row) {
    if (lower == kOptionWords[row]) {
      option.mode = static_cast<OutputMode>(row);
      return option;
    }
  }
  option.supported = false;
  return option;
}

std::string tga_output_path(const std::string& sourcePath) {
  const std::size_t stop = sourcePath.find_last_of(".\\/");
  const bool hasExtension = stop != std::string::npos && sourcePath[stop] == '.';
  return (hasExtension ? sourcePath.substr(0, stop) : sourcePath) + ".tga";
}

OutputPlace tga_output_place(const std::string& sourcePath) {
  const std::string output = tga_output_path(sourcePath);
#if defined(_WIN32)
  std::size_t nameAt = output.find_last_of("\\/") + 1;  // 0 when there is no folder part
  // A drive without a folder ("D:wall") stands for that drive's current folder.
  if (nameAt == 0 && output.size() > 1 && output[1] == ':') nameAt = 2;
#else
  const std::size_t nameAt = output.rfind('/') + 1;
#endif
  return {output.substr(0, nameAt) + ".", output.substr(nameAt)};
}

bool is_same_file(const std::string& first, const std::string& second) {
  grim::FileIdentity a;
  grim::FileIdentity b;
  return grim::identity_of_file(first.c_str(), a) && grim::identity_of_file(second.c_str(), b) && a == b;
}

namespace {

// The driver's message for a work buffer it could not have (beginning
// "\n\t", below the progress line). False for a fault, true without one.
bool say_buffer_fault(const tga::BufferFault& fault, grim::Console& console) {
  const char* what = "";
  switch (fault.buffer) {
    case tga::WorkBuffer::none: return true;
    case tga::WorkBuffer::pixels: what = "pixel buffer"; break;
    case tga::WorkBuffer::shrunk_pixels: what = "shrunk pixel buffer"; break;
    case tga::WorkBuffer::upside_down_pixels: what = "truecolor upside-down pixel buffer"; break;
  }
  console.errf("\n\tCouldn't allocate %llu bytes for tga's %s\n", static_cast<ull>(fault.size), what);
  return false;
}

// The steps after the output exists: the mode's packBuffer, then the writer
// into `out`.
bool write_prepared_texture(SshTexture& texture, OutputMode mode, TgaWorkArea& work, ByteSink& out,
                            grim::Console& console) {
  if (!say_buffer_fault(tga::prepare_pack_buffer(texture, mode), console)) return false;
  tga::write_tga(texture, mode, work, out);
  return true;
}

}  // namespace

bool convert_texture(SshTexture& texture, OutputMode mode, TgaWorkArea& work, grim::OutputTreeOpener& trees,
                     const grim::InputFiles& inputs, grim::Console& console) {
  if (!say_buffer_fault(tga::prepare_work_pixels(texture), console)) return false;
  const std::string outputPath = tga_output_path(texture.sourcePath);
  grim::OutputTree* tree = open_tga_output(texture, outputPath, trees, inputs, console);
  if (tree == nullptr) return false;
  // The output exists before packBuffer: a failure there leaves it empty.
  TreeFileSink file(*tree);
  const bool written = write_prepared_texture(texture, mode, work, file, console);
  std::string closeError;
  const bool closed = tree->close_file(closeError);
  if (!written) return false;
  if (file.failed() || !closed) {
    // A failed write is named by its own text, whatever the close says then.
    const std::string& why = file.failed() ? file.error() : closeError;
    console.errf("\n\tCouldn't write file %s: %s\n", grim::printable(outputPath).c_str(), why.c_str());
    return false;
  }
  return true;
}

int run(std::span<const std::string> arguments, grim::Console& console, grim::OutputTreeOpener& trees) {
  console.out(kBanner);
  if (arguments.empty()) {
    show_option_help(console);
    return 1;
  }
  const ModeOption option = parse_mode_option(arguments[0]);
  if (!option.supported) {
    console.err(
        "The option you specified is unsupported.\n"
        "Invoke this exe without any parameters to see a list of available options.\n");
    return 1;
  }
  if (option.firstFile == arguments.size()) {
    console.err("You need to specify at least one file after the option!\n");
    return 1;
  }

  // Known before anything is written, so that no output replaces an input
  // that a later argument names before it has been read.
  const std::span<const std::string> names = arguments.subspan(option.firstFile);
  const grim::InputFiles inputs = grim::identify_inputs(names);
  SshTexture texture;
  TgaWorkArea work;  // shared by every image of this run
  for (const std::string& name : names) {
    if (load_ssh_texture(texture, name, console) == 0) continue;
    show_progress(console, name);
    if (convert_texture(texture, option.mode, work, trees, inputs, console)) console.out("done\n");
    ssh::release_texture(texture);
  }
  console.out("\nConversion complete!\n");
  return 0;
}

}  // namespace pigmentor
