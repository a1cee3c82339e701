/*
 * Turns the arguments behind "pack" into PackOptions, then builds an archive from a folder tree.
 * run_pack reads the --like file first, if one is given, and goes on by the kind its content
 * shows; pack_archive reads the whole tree into memory, has the archive built there and hands it
 * to replace_file. One Reading passes through all these steps. It gathers the identity of every
 * file opened, so all reading must come before the output is replaced, and it carries the path and
 * reason of a failed read up to the caller that prints them.
 */
#include "grimkit/pack.h"

#include <charconv>
#include <map>
#include <optional>

#include "common/byte_buffer.h"
#include "common/folder_listing.h"
#include "common/input_file.h"
#include "common/replace_file.h"
#include "grimkit/entries.h"
#include "unbaler/archive_writer.h"
#include "unbaler/extract.h"
#include "unbaler/refpack_encode.h"

namespace grimkit {
namespace {

// --- the command line

bool take_value(std::span<const std::string> arguments, std::size_t& i, std::string_view option,
                std::string& value, std::string& error) {
  const std::string& argument = arguments[i];
  const std::size_t equals = argument.find('=');
  // "--level=5" gives "5". The text behind the first '=' is taken as it is, even when it is empty.
  if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
    value = argument.substr(equals + 1);
    return true;
  }
  // A bare "-o" is too short for this form and takes the next argument instead.
  if (argument.size() > 2 && argument[0] == '-' && argument[1] != '-') {  // -oOUT
    value = argument.substr(2);
    return true;
  }
  if (i + 1 >= arguments.size()) {
    error = "option '" + std::string(option) + "' needs a value";
    return false;
  }
  // Moving the caller's index makes its loop skip the value, which may therefore begin with '-'
  // without being taken for an option.
  value = arguments[++i];
  return true;
}

// --- reading the files to pack

struct Reading {
  grim::InputFiles read;   // every file read, which the output must never be
  std::string failed;      // the path that could not be read
  std::string error;
};

// Fills bytes only on success; on failure the path and the reason are left in reading for the
// caller to report.
bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes, Reading& reading) {
  grim::InputFile file;
  if (!file.open(path.c_str())) {
    reading.failed = path;
    reading.error = file.error_text();
    return false;
  }
  // Recorded as soon as the file is open, before its content is read, so no file that was read can
  // be missing from the set.
  reading.read.add(file.identity());
  grim::ByteBuffer buffer;
  if (grim::read_whole(file, buffer) != grim::WholeRead::done) {
    reading.failed = path;
    // A read can fall short without leaving an error text, and the message still needs a reason.
    reading.error = file.error_text().empty() ? "it could not be read whole" : file.error_text();
    return false;
  }
  bytes.assign(buffer.span().begin(), buffer.span().end());
  return true;
}

// The tree below the folder `path`: its regular files and real folders. A
// link or any other object in it ends the pack, so nothing from outside the
// tree can be packed by a link that points there.
bool read_tree(const std::string& path, unsigned depth, unbaler::PackFolder& folder, Reading& reading) {
  // Tested before the folder is listed, so the recursion is bounded however deep the tree on disk
  // goes.
  if (depth > unbaler::kMaxFolderDepth + 1) {
    reading.failed = path;
    reading.error = grim::format_text("it lies more than %u levels deep", unbaler::kMaxFolderDepth);
    return false;
  }
  std::vector<grim::ListedEntry> entries;
  // list_folder puts its reason straight into reading.error, so only the path is left to fill in.
  if (!grim::list_folder(path, entries, reading.error)) {
    reading.failed = path;
    return false;
  }
  for (const auto& entry : entries) {
    const std::string inner = path + "/" + entry.name;
    switch (entry.kind) {
      case grim::ListedKind::file: {
        unbaler::PackFile file{entry.name, {}};
        if (!read_file(inner, file.bytes, reading)) return false;
        folder.files.push_back(std::move(file));
        break;
      }
      case grim::ListedKind::folder: {
        unbaler::PackFolder sub;
        sub.name = entry.name;
        // A failure further down has already set reading.failed to the innermost path; each level
        // just returns false and must not overwrite it.
        if (!read_tree(inner, depth + 1, sub, reading)) return false;
        folder.folders.push_back(std::move(sub));
        break;
      }
      case grim::ListedKind::other:
        reading.failed = inner;
        reading.error = "it is not a regular file or a folder (a link, say), which pack never follows";
        return false;
    }
  }
  return true;
}

// "DIR//" becomes "DIR", so that the paths read_tree joins with "/" have no doubled separator. The
// last character is kept, so "/" stays "/".
std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// --- archives

unbaler::PackEncoder encoder_for(const PackOptions& options) {
  if (options.store) return {};
  // Level 0 can only mean that no --level was given, as the parser refuses a 0 on the command
  // line.
  const unsigned level = options.level != 0 ? options.level : kDefaultPackLevel;
  // The level is captured by value, so the encoder does not depend on options once it is returned.
  return [level](std::span<const std::uint8_t> content, std::vector<std::uint8_t>& stream) {
    return unbaler::refpack_encode(content, level, stream);
  };
}

// Returns 1, the exit status of a failed pack, so that a failing step can print and return in one
// statement.
int report(grim::Console& console, const std::string& path, const std::string& message) {
  console.errf("grimkit: %s: %s\n", grim::printable(path).c_str(), message.c_str());
  return 1;
}

// Without an original a new archive is made. The output is not touched until the tree is read and
// the archive is complete in memory, so a failure before that leaves an existing output as it was.
int pack_archive(const PackOptions& options, const std::optional<std::vector<std::uint8_t>>& original,
                 Reading& reading, grim::Console& console) {
  unbaler::PackFolder tree;
  const std::string source = without_trailing_separators(options.source);
  if (!read_tree(source, 0, tree, reading)) return report(console, reading.failed, reading.error);
  std::vector<std::uint8_t> archive;
  std::string error;
  const bool made = original ? unbaler::pack_archive_like(*original, tree, encoder_for(options), archive, error)
                             : unbaler::pack_archive(tree, encoder_for(options), archive, error);
  if (!made) return report(console, original ? options.like : options.source, error);
  // The set of files read also holds the --like file, since run_pack read it through the same
  // Reading.
  if (!grim::replace_file(options.output, archive, &reading.read, error)) return report(console, options.output, error);
  return 0;
}

}  // namespace

// Expects freshly made options: a source already set would count as a second one. Checks that
// involve several options wait until after the loop, so the order of the options does not matter.
// After a false return options may be partly filled.
bool parse_pack_command_line(std::span<const std::string> arguments, PackOptions& options, std::string& error) {
  bool only_files = false;
  std::string level;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The short name matches as a prefix, for "-oOUT"; the long one must match whole or be
    // followed by '=', so "--levels" is not taken for "--level".
    const auto is = [&](const char* short_name, const char* long_name) {
      const std::string_view a(argument);
      if (short_name != nullptr && a.rfind(short_name, 0) == 0) return true;
      return a == long_name || a.rfind(std::string(long_name) + "=", 0) == 0;
    };
    // A lone "-" counts as a source. So does an empty argument, but it leaves source empty and the
    // check after the loop still reports it missing.
    if (only_files || argument.empty() || argument[0] != '-' || argument == "-") {
      if (!options.source.empty()) {
        error = "pack takes one source, not also '" + argument + "'";
        return false;
      }
      options.source = argument;
    } else if (argument == "--") {
      only_files = true;
    } else if (is("-o", "--output")) {
      if (!take_value(arguments, i, "--output", options.output, error)) return false;
    } else if (is(nullptr, "--like")) {
      if (!take_value(arguments, i, "--like", options.like, error)) return false;
    } else if (is(nullptr, "--level")) {
      if (!take_value(arguments, i, "--level", level, error)) return false;
    } else if (argument == "--store") {
      options.store = true;
    } else if (argument == "--nearest") {
      options.nearest = true;
    } else {
      error = "unknown option '" + argument + "' for pack";
      return false;
    }
  }
  if (!level.empty()) {
    const auto [end, problem] = std::from_chars(level.data(), level.data() + level.size(), options.level);
    // The number must reach the end of the text: "5x" parses as 5 but stops early and is refused,
    // while "0" and "10" fail the range.
    if (problem != std::errc() || end != level.data() + level.size() || options.level < 1 || options.level > 9) {
      error = "--level takes a number from 1 to 9, not '" + level + "'";
      return false;
    }
  }
  if (options.store && options.level != 0) {
    error = "--store and --level exclude each other";
    return false;
  }
  if (options.source.empty()) {
    error = "pack needs a folder or an image to pack";
    return false;
  }
  if (options.output.empty()) {
    error = "pack needs -o OUTPUT";
    return false;
  }
  return true;
}

int run_pack(const PackOptions& options, grim::Console& console) {
  Reading reading;
  if (options.like.empty()) return pack_archive(options, std::nullopt, reading, console);
  std::vector<std::uint8_t> original;
  // Read through the shared Reading, so that the original counts among the files the output must
  // not replace.
  if (!read_file(options.like, original, reading)) return report(console, reading.failed, reading.error);
  switch (detect_kind(original)) {
    case FileKind::archive:
      return pack_archive(options, original, reading, console);
    case FileKind::bank:
    case FileKind::texture:
    case FileKind::unknown:
      break;
  }
  return report(console, options.like, "not a texture, archive or sound bank");
}

}  // namespace grimkit
