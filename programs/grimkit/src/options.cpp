/*
 * Turns the words of a grimkit command line into an Options, or into one error message, and holds
 * the usage and version texts. The first argument picks the command, because each later option is
 * looked up in one table and checked against that command before it takes effect. Parser walks the
 * arguments with a shared index, so an option can consume the argument after it as its value.
 * Rules that involve several options or the number of files are checked once the walk ends, since
 * options and files may come in any order.
 */
#include "grimkit/options.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>

#include "grimkit/glob.h"
#include "platform/console.h"

namespace grimkit {

namespace {

// Links a row of kOptions to its case in Parser::apply. A new option needs an Id, a row in the
// table and a case there; the usage text is separate and must be extended by hand.
enum class Id { help, version, json, jobs, directory, image, sound, deep, include, exclude, quiet, verbose,
                output, like, level, store, nearest, compact, port, bind };

// Which commands an option belongs to: "listing" is list and diff,
// "all_commands" every command but diff (-j: serve's conversions too),
// "written" extract and serve.
enum class Scope { any, list, extract, pack, extract_pack, all_commands, listing, serve, written };

// One row describes one option completely for the lookup and the command check; what the option
// does to Options lives in Parser::apply.
struct OptionSpec {
  Id id;
  char short_name;  // 0: none
  std::string_view long_name;
  bool takes_value;
  Scope scope;
};

// Both lookups return the first match, so names must stay unique within their column. The order of
// the rows has no other effect.
constexpr std::array kOptions = {
    OptionSpec{Id::help, 'h', "help", false, Scope::any},
    OptionSpec{Id::version, 0, "version", false, Scope::any},
    OptionSpec{Id::json, 0, "json", false, Scope::listing},
    OptionSpec{Id::jobs, 'j', "jobs", true, Scope::all_commands},
    OptionSpec{Id::directory, 'C', "directory", true, Scope::written},
    OptionSpec{Id::image, 0, "image", true, Scope::extract},
    OptionSpec{Id::sound, 0, "sound", true, Scope::extract},
    OptionSpec{Id::deep, 0, "deep", false, Scope::extract_pack},
    OptionSpec{Id::include, 'i', "include", true, Scope::extract},
    OptionSpec{Id::exclude, 'x', "exclude", true, Scope::extract},
    OptionSpec{Id::quiet, 'q', "quiet", false, Scope::extract},
    OptionSpec{Id::verbose, 'v', "verbose", false, Scope::extract},
    OptionSpec{Id::output, 'o', "output", true, Scope::pack},
    OptionSpec{Id::like, 0, "like", true, Scope::pack},
    OptionSpec{Id::level, 0, "level", true, Scope::pack},
    OptionSpec{Id::store, 0, "store", false, Scope::pack},
    OptionSpec{Id::nearest, 0, "nearest", false, Scope::pack},
    OptionSpec{Id::compact, 0, "compact", false, Scope::pack},
    OptionSpec{Id::port, 0, "port", true, Scope::serve},
    OptionSpec{Id::bind, 0, "bind", true, Scope::serve},
};

// Compares whole names, so an abbreviation such as "--verb" is unknown rather than short for
// "--verbose". The pointer returned leads into the constant table and stays valid.
const OptionSpec* find_long(std::string_view name) {
  for (const OptionSpec& spec : kOptions)
    if (spec.long_name == name) return &spec;
  return nullptr;
}

// Case matters: 'C' finds the directory option, while 'c' finds nothing.
const OptionSpec* find_short(char name) {
  for (const OptionSpec& spec : kOptions)
    if (spec.short_name == name) return &spec;
  return nullptr;
}

// Used for messages about an option that the command does not take. Those arise only after parse()
// has set one of the five working commands, and help or version ends the reading, so the default
// stands for extract alone.
const char* command_name(Command command) {
  switch (command) {
    case Command::list: return "list";
    case Command::pack: return "pack";
    case Command::diff: return "diff";
    case Command::serve: return "serve";
    default: return "extract";
  }
}

// The switch has no default, so a compiler can warn when a new Scope is left out; the return after
// it covers a value outside the enum.
bool belongs_to(const OptionSpec& spec, Command command) {
  switch (spec.scope) {
    case Scope::any:
      return true;
    case Scope::list:
      return command == Command::list;
    case Scope::extract:
      return command == Command::extract;
    case Scope::pack:
      return command == Command::pack;
    case Scope::listing:
      return command == Command::list || command == Command::diff;
    case Scope::extract_pack:
      return command == Command::extract || command == Command::pack;
    case Scope::all_commands:
      return command == Command::list || command == Command::extract || command == Command::pack ||
             command == Command::serve;
    case Scope::serve:
      return command == Command::serve;
    case Scope::written:
      return command == Command::extract || command == Command::serve;
  }
  return false;
}

// How an option is named in messages, as it was written: "-j" or "--jobs".
std::string shown(const OptionSpec& spec, bool as_long) {
  return as_long ? "--" + std::string(spec.long_name) : std::string("-") + spec.short_name;
}

// A decimal number from `low` to `high`, digits only.
std::optional<unsigned> parse_number(std::string_view text, unsigned low, unsigned high) {
  // from_chars takes no leading blank or '+', and for an unsigned type no '-', so "-1" and " 4"
  // are refused. Leading zeros pass: "007" is 7.
  unsigned value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Reading must also stop exactly at the end: "4x" yields 4 with `end` on the 'x' and is refused.
  // A number too large for unsigned comes back as a failure, not wrapped round.
  if (text.empty() || failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// 0 is refused, so the default number of threads is had by leaving the option out, not by "-j 0".
std::optional<unsigned> parse_jobs(std::string_view text) { return parse_number(text, 1, kMaxJobs); }

// Works through one command line and is then dropped. It keeps references and a span, so the
// arguments, options and error string must outlive it. Its bool methods return false only once an
// error message has been set, and callers pass that false straight up.
class Parser {
 public:
  Parser(std::span<const std::string> arguments, Options& options, std::string& error)
      : arguments_(arguments), options_(options), error_(error) {}

  bool parse();

 private:
  // Always false, so that a caller can write `return fail(...)`. Messages quote what the user
  // typed, which is why the whole text goes through printable here, once, instead of at each call.
  bool fail(std::string message) {
    error_ = grim::printable(message);
    return false;
  }
  // Takes an option's value: `attached` when the argument held one, else the
  // next argument.
  bool take_value(const OptionSpec& spec, bool as_long, std::optional<std::string_view> attached,
                  std::size_t& next, std::string_view& value);
  // `value` is empty for an option that takes none.
  bool apply(const OptionSpec& spec, bool as_long, std::string_view value);
  bool long_option(std::string_view argument, std::size_t& next);
  bool short_options(std::string_view argument, std::size_t& next);

  std::span<const std::string> arguments_;
  Options& options_;
  std::string& error_;
  bool done_ = false;  // --help or --version: the rest is not read
};

// Moves `next` only when the value comes from the following argument, so parse() then skips that
// argument instead of taking it for a file or an option.
bool Parser::take_value(const OptionSpec& spec, bool as_long, std::optional<std::string_view> attached,
                        std::size_t& next, std::string_view& value) {
  // An attached value counts even when empty: "--output=" gives "" and leaves the next argument
  // alone, and apply() then refuses the empty name.
  if (attached) {
    value = *attached;
    return true;
  }
  if (next >= arguments_.size()) return fail("option '" + shown(spec, as_long) + "' needs a value");
  // The next argument is taken whatever it looks like: after "-C", even "--json" or "--" is the
  // folder name.
  value = arguments_[next++];
  return true;
}

// Checks the value and stores it. A repeated option overwrites what it set before, so "-j2 -j4"
// ends with 4, except for include and exclude patterns, which add up.
bool Parser::apply(const OptionSpec& spec, bool as_long, std::string_view value) {
  const std::string name = shown(spec, as_long);
  switch (spec.id) {
    case Id::help:
      // Replaces the command given first, so "extract --help" ends as help.
      options_.command = Command::help;
      done_ = true;
      return true;
    case Id::version:
      options_.command = Command::version;
      done_ = true;
      return true;
    case Id::json:
      options_.json = true;
      return true;
    case Id::jobs: {
      const auto jobs = parse_jobs(value);
      if (!jobs)
        return fail(grim::format_text("option '%s' takes a number of threads from 1 to %u, not '%s'", name.c_str(),
                                      kMaxJobs, std::string(value).c_str()));
      options_.jobs = *jobs;
      return true;
    }
    case Id::directory:
      // An empty value can arrive as "--directory=" or as an empty argument.
      if (value.empty()) return fail("option '" + name + "' needs a folder name");
      options_.directory = value;
      return true;
    case Id::image:
      if (value == "png") options_.image = ImageFormat::png;
      else if (value == "tga") options_.image = ImageFormat::tga;
      else return fail("option '" + name + "' takes png or tga, not '" + std::string(value) + "'");
      return true;
    case Id::sound:
      if (value == "wav") options_.sound = SoundFormat::wav;
      else if (value == "vag") options_.sound = SoundFormat::vag;
      else return fail("option '" + name + "' takes wav or vag, not '" + std::string(value) + "'");
      return true;
    case Id::deep:
      options_.deep = true;
      return true;
    case Id::include:
    case Id::exclude:
      // A malformed pattern is refused here as a wrong command line, before any file is opened.
      if (!glob_is_well_formed(value))
        return fail("option '" + name + "' takes a pattern, and '" + std::string(value) +
                    "' opens a set with '[' that no ']' closes");
      (spec.id == Id::include ? options_.includes : options_.excludes).emplace_back(value);
      return true;
    case Id::quiet:
      options_.quiet = true;
      return true;
    case Id::verbose:
      options_.verbose = true;
      return true;
    case Id::output:
      if (value.empty()) return fail("option '" + name + "' needs a file name");
      options_.output = value;
      return true;
    case Id::like:
      if (value.empty()) return fail("option '" + name + "' needs a file name");
      options_.like = value;
      return true;
    case Id::level: {
      // 0 is outside the range, which leaves it free to mean "not given": the check against
      // --store and the choice of the default level in pack both rely on that.
      const auto level = parse_number(value, 1, 9);
      if (!level) return fail("option '" + name + "' takes a level from 1 to 9, not '" + std::string(value) + "'");
      options_.level = *level;
      return true;
    }
    case Id::store:
      options_.store = true;
      return true;
    case Id::nearest:
      options_.nearest = true;
      return true;
    case Id::compact:
      options_.compact = true;
      return true;
    case Id::port: {
      // Unlike threads and levels, 0 is a valid value here.
      const auto port = parse_number(value, 0, 65535);
      if (!port) return fail("option '" + name + "' takes a port from 0 to 65535, not '" + std::string(value) + "'");
      options_.port = *port;
      return true;
    }
    case Id::bind:
      if (value.empty()) return fail("option '" + name + "' needs an address");
      options_.bind = value;
      return true;
  }
  // Not reached for any Id, since each case returns.
  return false;
}

// "--name" or "--name=value".
bool Parser::long_option(std::string_view argument, std::size_t& next) {
  // The caller has made sure that the argument starts with "--".
  std::string_view name = argument.substr(2);
  std::optional<std::string_view> attached;
  // Only the first '=' divides: "--output=a=b" has the name "output" and the value "a=b".
  if (const auto equals = name.find('='); equals != std::string_view::npos) {
    attached = name.substr(equals + 1);
    name = name.substr(0, equals);
  }
  const OptionSpec* spec = find_long(name);
  if (spec == nullptr) return fail("unknown option '--" + std::string(name) + "'");
  // Checked before the value is looked for, so an option of another command is reported as that,
  // not as lacking a value.
  if (!belongs_to(*spec, options_.command))
    return fail("option '--" + std::string(name) + "' is not an option of " + command_name(options_.command));
  // "--json=" fails here as well, because an empty attached value still counts as one.
  if (!spec->takes_value && attached) return fail("option '--" + std::string(name) + "' takes no value");
  std::string_view value;
  if (spec->takes_value && !take_value(*spec, true, attached, next, value)) return false;
  return apply(*spec, true, value);
}

// "-qv", "-j4", "-j 4", "-qC out".
bool Parser::short_options(std::string_view argument, std::size_t& next) {
  // Starts behind the '-'. Once 'h' has been applied the loop ends, so in "-hz" the 'z' is not
  // looked up.
  for (std::size_t at = 1; at < argument.size() && !done_; ++at) {
    const OptionSpec* spec = find_short(argument[at]);
    if (spec == nullptr) return fail(std::string("unknown option '-") + argument[at] + "'");
    if (!belongs_to(*spec, options_.command))
      return fail(std::string("option '-") + argument[at] + "' is not an option of " + command_name(options_.command));
    if (!spec->takes_value) {
      if (!apply(*spec, false, {})) return false;
      continue;
    }
    // A value option takes the rest of the argument, or the next argument.
    std::optional<std::string_view> attached;
    // Set only when characters follow: in "-j4" the value is "4", while in "-qC out" nothing
    // follows 'C' and take_value turns to "out". An '=' is not skipped here, so "-j=4" gives "=4"
    // and is refused.
    if (at + 1 < argument.size()) attached = argument.substr(at + 1);
    std::string_view value;
    // Returns at once, as the letters after a value option belonged to its value.
    return take_value(*spec, false, attached, next, value) && apply(*spec, false, value);
  }
  return true;
}

// Reads the command, then options and files in any order, then checks how they combine. The first
// problem found ends the work.
bool Parser::parse() {
  if (arguments_.empty()) return fail("no command given (list, extract, pack, diff or serve)");
  const std::string& first = arguments_[0];
  if (first == "list" || first == "ls") {
    options_.command = Command::list;
  } else if (first == "extract" || first == "x") {
    options_.command = Command::extract;
  } else if (first == "pack") {
    options_.command = Command::pack;
  } else if (first == "diff") {
    options_.command = Command::diff;
  } else if (first == "serve") {
    options_.command = Command::serve;
  } else if (first == "--help" || first == "-h") {
    options_.command = Command::help;
    // What follows is not read, so even an unknown option after a leading --help is no error.
    return true;
  } else if (first == "--version") {
    options_.command = Command::version;
    return true;
  } else {
    return fail("unknown command '" + first + "' (list, extract, pack, diff or serve)");
  }

  bool options_end = false;
  std::size_t next = 1;
  while (next < arguments_.size() && !done_) {
    const std::string_view argument = arguments_[next++];
    // Arguments shorter than two characters are files, which covers the empty string as well as
    // "-".
    if (options_end || argument.size() < 2 || argument[0] != '-') {
      options_.files.emplace_back(argument);  // "-" alone is a file name too
    } else if (argument == "--") {
      // The first "--" is dropped; a later one is a file name, since `options_end` is tested
      // first.
      options_end = true;
    } else if (argument.starts_with("--")) {
      if (!long_option(argument, next)) return false;
    } else if (!short_options(argument, next)) {
      return false;
    }
  }
  // Must come before the checks below, so that "pack --help" works without a source or an output.
  // A mistake ahead of --help has already failed by then.
  if (done_) return true;
  if (options_.quiet && options_.verbose) return fail("options '-q' and '-v' cannot be used together");
  // Covers what can be told from the command line alone. Whether the options suit the kind of the
  // original is checked in pack_with, once that file has been read.
  if (options_.command == Command::pack) {
    if (options_.files.size() != 1) return fail("pack takes one folder or image to pack");
    if (options_.output.empty()) return fail("pack needs -o OUTPUT");
    if (options_.store && options_.level != 0) return fail("options '--store' and '--level' cannot be used together");
    // Without an original, pack makes an archive: a palette to take colours from comes only with --like.
    if (options_.nearest && options_.like.empty()) return fail("option '--nearest' is for textures and needs --like");
    if (options_.deep && options_.like.empty()) return fail("pack --deep needs --like ORIGINAL, the archive extracted");
    return true;
  }
  if (options_.command == Command::diff && options_.files.size() != 2) return fail("diff takes two files, A and B");
  // Reached by list, extract and serve, and by diff with its two files.
  if (options_.files.empty()) return fail(options_.command == Command::serve ? "no PATH given" : "no FILE given");
  return true;
}

}  // namespace

bool parse_command_line(std::span<const std::string> arguments, Options& options, std::string& error) {
  // Clears whatever the caller's object held. After a failure it may be partly filled, so it is
  // meant for use only when the result is true.
  options = Options();
  return Parser(arguments, options, error).parse();
}

// Prints `message` as it stands, so text from the user must have gone through printable already,
// as Parser::fail and pack_with do. The 2 is the status that the usage text promises for a wrong
// command line.
int usage_error(grim::Console& console, const std::string& message) {
  console.errf("grimkit: %s\nTry 'grimkit --help' for more information.\n", message.c_str());
  return 2;
}

// Ranges and defaults are written out by hand here: a change to the level limits in Parser::apply
// or to kDefaultPackLevel has to be repeated in this text.
const char* usage_text() {
  return "Usage: grimkit list [-j N] [--json] FILE...\n"
         "       grimkit extract [-C DIR] [--image png|tga] [--sound wav|vag] [--deep]\n"
         "                       [-i GLOB]... [-x GLOB]... [-j N] [-q | -v] FILE...\n"
         "       grimkit pack SOURCE -o OUTPUT [--like ORIGINAL [--deep] [--compact]]\n"
         "                    [--store | --level 1-9] [--nearest] [-j N]\n"
         "       grimkit diff [--json] A B\n"
         "       grimkit serve [--port N] [--bind ADDR] [-C DIR] [-j N] PATH...\n"
         "       grimkit --help | --version\n"
         "\n"
         "Looks inside Grimspire's data files and takes out what they hold. A FILE is\n"
         "recognised by its content: an SSH texture, a VEZODUZA archive or an SDT sound bank.\n"
         "\n"
         "Commands:\n"
         "  list, ls        one block per FILE: every entry of an archive or bank, every image\n"
         "                  of a texture\n"
         "  extract, x      writes each FILE below DIR: an archive or bank as a folder NAME/,\n"
         "                  a texture as NAME.png (several images: NAME/NN.png)\n"
         "  pack            makes a game file from edited files: an archive from a folder\n"
         "                  (new, or like ORIGINAL), a bank from a folder of its sounds, a\n"
         "                  texture from a picture (or a folder of NN.png), each like ORIGINAL\n"
         "  diff            what changed from A to B, two archives, banks or textures: the\n"
         "                  entries added, removed or changed, a texture's images, a bank's\n"
         "                  sounds; status 0: the same, 1: they differ, 2: trouble\n"
         "  serve           shows the game files of each PATH (a file, or a folder searched\n"
         "                  for them) in the browser, from a server on this machine\n"
         "\n"
         "Options:\n"
         "      --json              list, diff: one JSON document instead of the text form\n"
         "  -C, --directory=DIR     extract, serve: write below DIR (made when missing; default: .)\n"
         "      --image=png|tga     extract: textures as PNG (default) or as the as-is TGA\n"
         "      --sound=wav|vag     extract: VAG sounds as WAV (default) or as .vag files\n"
         "      --deep              extract: convert textures and banks found inside archives;\n"
         "                          pack: convert them back into the entries of ORIGINAL\n"
         "  -i, --include=GLOB      extract: only entries that GLOB matches (repeatable): a GLOB\n"
         "                          without \"/\" matches names at any depth, one with \"/\" the path\n"
         "  -x, --exclude=GLOB      extract: never entries that GLOB matches (repeatable)\n"
         "  -j, --jobs=N            work on N threads (default: the number of processors)\n"
         "  -q, --quiet             extract: no progress line\n"
         "  -v, --verbose           extract: print each written path\n"
         "  -o, --output=FILE       pack: the file to make (replaced only once complete)\n"
         "      --like=ORIGINAL     pack: keep ORIGINAL's bytes wherever nothing changed\n"
         "      --compact           pack: with --like, no byte that no entry references (the\n"
         "                          old data of replaced and removed entries)\n"
         "      --store             pack: archive entries stored as they are\n"
         "      --level=N           pack: RefPack level, 1 (fast) to 9 (smallest); default 6\n"
         "      --nearest           pack: colours outside a texture's palette take its nearest\n"
         "      --port=N            serve: listen on port N (default: a free port)\n"
         "      --bind=ADDR         serve: listen on ADDR (default: 127.0.0.1)\n"
         "  -h, --help              this text\n"
         "      --version           the version\n"
         "\n"
         "Exit status: 0 when everything was handled, 1 when a FILE or an entry failed,\n"
         "2 for a wrong command line.\n";
}

// No line break at the end; whoever prints the text adds it if wanted.
std::string version_text() { return std::string("grimkit ") + GRIMKIT_VERSION; }

}  // namespace grimkit
