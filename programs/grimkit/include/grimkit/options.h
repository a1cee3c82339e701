#pragma once

// grimkit's command line, parsed into a plain record:
//
//   grimkit list|ls [-j N] [--json] FILE...
//   grimkit extract|x [-C DIR] [--image png|tga] [--sound wav|vag] [--deep]
//                     [-i GLOB]... [-x GLOB]... [-j N] [-q|-v] FILE...
//   grimkit pack SOURCE -o OUTPUT [--like ORIGINAL [--deep] [--compact]] [--store | --level N]
//                [--nearest] [-j N]
//   grimkit diff [--json] A B
//   grimkit serve [--port N] [--bind ADDR] [-C DIR] [-j N] PATH...
//   grimkit --help | -h
//   grimkit --version
//
// As GNU programs read theirs: options before or after the files, "--" ends
// the options, long options take "--name value" or "--name=value", short
// options "-j 4" or "-j4", and flags may be bundled ("-qC out").

#include <span>
#include <string>
#include <vector>

#include "platform/console.h"

namespace grimkit {

enum class Command { list, extract, pack, diff, serve, help, version };
enum class ImageFormat { png, tga };
enum class SoundFormat { wav, vag };

struct Options {
  Command command = Command::help;
  std::vector<std::string> files;
  std::string directory = ".";  // -C, --directory: where extract writes
  ImageFormat image = ImageFormat::png;
  SoundFormat sound = SoundFormat::wav;
  bool deep = false;
  std::vector<std::string> includes;  // -i, --include, in the order given
  std::vector<std::string> excludes;  // -x, --exclude, in the order given
  unsigned jobs = 0;                  // -j, --jobs; 0: the number of processors
  bool quiet = false;
  bool verbose = false;
  bool json = false;
  // pack: files[0] is the folder or picture to pack.
  std::string output;     // -o, --output
  std::string like;       // --like; empty: a new archive
  unsigned level = 0;     // --level 1-9; 0: the default
  bool store = false;     // --store
  bool nearest = false;   // --nearest
  bool compact = false;   // --compact: no byte that no entry references
  // serve: files are its PATHs; directory is where it extracts.
  unsigned port = 0;                  // --port; 0: a free port
  std::string bind = "127.0.0.1";     // --bind
};

// The most threads -j accepts.
inline constexpr unsigned kMaxJobs = 1024;

// Parses `arguments` (without the program's name). False, with a one-line
// message in `error` (no "grimkit: " in front, no line end), for a wrong
// command line: no or an unknown command, an unknown option or one of the
// other command, a missing or bad value, -q with -v, no FILE.
bool parse_command_line(std::span<const std::string> arguments, Options& options, std::string& error);

// A wrong command line found once its files are read (an option that the
// FILE's kind does not take): "grimkit: MESSAGE" and the one-line hint to
// --help on standard error, as for every wrong command line. Returns 2, the
// status of a wrong command line.
int usage_error(grim::Console& console, const std::string& message);

// The text of --help.
const char* usage_text();

// The version, "grimkit " and the release number, without a line end.
std::string version_text();

}  // namespace grimkit
