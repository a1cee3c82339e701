// The command line: what each form parses to, and the one-line message of
// each wrong one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grimkit/options.h"
#include "grimkit/text.h"

namespace {

using grimkit::Command;
using grimkit::Options;

// Checks what Options each argument list parses to and the exact message each wrong list gets,
// then how the text helpers escape bytes. Well-formed lists go through this helper: a refusal
// fails the calling test and shows the parser's message, but the options are still returned, so
// the checks after it go on. The wrong lists call the parser directly, because they expect false
// and compare the error text. Every parse starts from fresh Options, so nothing carries over
// between rows. The two Text tests stand apart and call their helpers on plain bytes.
Options parsed(const std::vector<std::string>& arguments) {
  Options options;
  std::string error;
  EXPECT_TRUE(grimkit::parse_command_line(arguments, options, error)) << error;
  return options;
}

// All four forms must give equal Options, so one set of checks serves them all. In the bundle
// "-vCout", v takes no value and the scan goes on to C, which takes the rest, "out", as its value.
TEST(CommandLine, ExtractOptionsInEveryForm) {
  // The same request spelled four ways: long with values apart, long with
  // "=", short with values apart, short with values attached and bundled.
  const std::vector<std::vector<std::string>> forms = {
      {"extract", "--directory", "out", "--image", "tga", "--sound", "vag", "--deep", "--include", "a/*",
       "--exclude", "*.bin", "--include", "b", "--jobs", "3", "--verbose", "in.LNK", "two.SDT"},
      {"x", "in.LNK", "--directory=out", "--image=tga", "--sound=vag", "--deep", "--include=a/*",
       "--exclude=*.bin", "--include=b", "--jobs=3", "--verbose", "two.SDT"},
      {"x", "-C", "out", "--image", "tga", "--sound", "vag", "--deep", "-i", "a/*", "-x", "*.bin", "-i", "b",
       "-j", "3", "-v", "in.LNK", "two.SDT"},
      {"x", "in.LNK", "-vCout", "--image=tga", "--sound=vag", "--deep", "-ia/*", "-x*.bin", "-ib", "-j3",
       "two.SDT"},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.size());
    const Options o = parsed(form);
    EXPECT_EQ(o.command, Command::extract);
    // The files keep their order even where options stand between them, as in the second and
    // fourth forms.
    EXPECT_EQ(o.files, (std::vector<std::string>{"in.LNK", "two.SDT"}));
    EXPECT_EQ(o.directory, "out");
    EXPECT_EQ(o.image, grimkit::ImageFormat::tga);
    EXPECT_EQ(o.sound, grimkit::SoundFormat::vag);
    EXPECT_TRUE(o.deep);
    // A repeated option adds to its list in the order given instead of replacing the earlier
    // value, and the --exclude between the two includes goes to its own list.
    EXPECT_EQ(o.includes, (std::vector<std::string>{"a/*", "b"}));
    EXPECT_EQ(o.excludes, (std::vector<std::string>{"*.bin"}));
    EXPECT_EQ(o.jobs, 3u);
    EXPECT_TRUE(o.verbose);
    EXPECT_FALSE(o.quiet);
    EXPECT_FALSE(o.json);
  }
}

TEST(CommandLine, DefaultsFilesAndTheEndOfOptions) {
  const Options plain = parsed({"extract", "a.ssh"});
  EXPECT_EQ(plain.directory, ".");
  EXPECT_EQ(plain.image, grimkit::ImageFormat::png);
  EXPECT_EQ(plain.sound, grimkit::SoundFormat::wav);
  // Zero means that no number was given. A typed 0 is refused as out of range, so the two cannot
  // be confused, and resolve_jobs turns this zero into the processor count.
  EXPECT_EQ(plain.jobs, 0u);
  EXPECT_FALSE(plain.deep || plain.quiet || plain.verbose);

  const Options list = parsed({"ls", "--json", "-j", "2", "a", "-", "--", "--json", "-x", "--"});
  EXPECT_EQ(list.command, Command::list);
  EXPECT_TRUE(list.json);
  EXPECT_EQ(list.jobs, 2u);
  // A lone "-" is a file name. The first "--" ends the options and is dropped; whatever follows is
  // a file, even "--json" and a second "--".
  EXPECT_EQ(list.files, (std::vector<std::string>{"a", "-", "--json", "-x", "--"}));

  // -- with nothing after it still needs a file; a value may look like an option.
  EXPECT_EQ(parsed({"x", "-C", "-v", "f"}).directory, "-v");
  EXPECT_EQ(parsed({"x", "--include=", "f"}).includes, (std::vector<std::string>{""}));
}

// The ends of each range of numbers are taken, as the refusals above show
// the numbers just past them are not.
TEST(CommandLine, TheEndsOfEachRangeAreTaken) {
  EXPECT_EQ(parsed({"x", "a", "-j", "1"}).jobs, 1u);
  EXPECT_EQ(parsed({"x", "a", "-j", "1024"}).jobs, 1024u);
  // The same upper limit holds for list and for the long spelling.
  EXPECT_EQ(parsed({"ls", "a", "--jobs=1024"}).jobs, 1024u);
  EXPECT_EQ(parsed({"pack", "d", "-o", "o", "--level", "1"}).level, 1u);
  EXPECT_EQ(parsed({"pack", "d", "-o", "o", "--level=9"}).level, 9u);
  // A "]" right after the opening "[" belongs to the set, so "[]a]" closes at its last character,
  // while "[]" alone stays open and is refused below. A backslash makes the "[" plain, so "\[b"
  // opens no set. Patterns are kept as typed, backslash included. The "-x" value goes to the
  // excludes, so here it need only be accepted.
  EXPECT_EQ(parsed({"x", "a", "-i", "[]a]", "-x", "[a-]", "-i", "\\[b"}).includes,
            (std::vector<std::string>{"[]a]", "\\[b"}));
}

// Help and version win over the command already read, and no FILE is asked for: "list --help"
// parses although "list" alone is refused. In "-qh" the h is found inside a bundle.
TEST(CommandLine, HelpAndVersionWhereverTheyStand) {
  const struct {
    std::vector<std::string> arguments;
    Command command;
  } cases[] = {
      {{"--help"}, Command::help},
      {{"-h"}, Command::help},
      {{"--version"}, Command::version},
      {{"list", "--help"}, Command::help},
      {{"extract", "-qh"}, Command::help},
      {{"x", "a", "--version", "--bogus"}, Command::version},  // what follows is not read
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.arguments).command, c.command) << c.arguments.back();
}

// Messages quote the option as the user spelled it, '-C' or '--include', and for an attached value
// just the value: "-j4x" reports '4x'. The first argument must be a command, so "-j4" in that
// place is an unknown command, not an option. The twenty nines do not fit in 64 bits and must be
// refused, not wrapped into some number in range.
TEST(CommandLine, WrongCommandLines) {
  const struct {
    std::vector<std::string> arguments;
    const char* error;
  } cases[] = {
      {{}, "no command given (list, extract, pack, diff or serve)"},
      {{"unpack", "a"}, "unknown command 'unpack' (list, extract, pack, diff or serve)"},
      {{"-j4", "list", "a"}, "unknown command '-j4' (list, extract, pack, diff or serve)"},
      {{"list"}, "no FILE given"},
      {{"x", "--"}, "no FILE given"},
      {{"list", "--bogus", "a"}, "unknown option '--bogus'"},
      {{"list", "-y", "a"}, "unknown option '-y'"},
      {{"list", "--jso", "a"}, "unknown option '--jso'"},
      {{"list", "-C", "out", "a"}, "option '-C' is not an option of list"},
      {{"list", "--deep", "a"}, "option '--deep' is not an option of list"},
      {{"x", "--json", "a"}, "option '--json' is not an option of extract"},
      {{"x", "a", "-C"}, "option '-C' needs a value"},
      {{"x", "a", "--include"}, "option '--include' needs a value"},
      {{"x", "a", "-C", ""}, "option '-C' needs a folder name"},
      {{"x", "a", "--deep=yes"}, "option '--deep' takes no value"},
      {{"x", "a", "--image", "bmp"}, "option '--image' takes png or tga, not 'bmp'"},
      {{"x", "a", "--sound=mp3"}, "option '--sound' takes wav or vag, not 'mp3'"},
      {{"x", "a", "-j", "0"}, "option '-j' takes a number of threads from 1 to 1024, not '0'"},
      {{"x", "a", "--jobs=1025"}, "option '--jobs' takes a number of threads from 1 to 1024, not '1025'"},
      {{"x", "a", "-j4x"}, "option '-j' takes a number of threads from 1 to 1024, not '4x'"},
      {{"x", "a", "-j", "-1"}, "option '-j' takes a number of threads from 1 to 1024, not '-1'"},
      {{"x", "a", "-j", "99999999999999999999"},
       "option '-j' takes a number of threads from 1 to 1024, not '99999999999999999999'"},
      {{"x", "a", "-q", "-v"}, "options '-q' and '-v' cannot be used together"},
      {{"pack", "d", "-o", "o", "--level", "0"}, "option '--level' takes a level from 1 to 9, not '0'"},
      {{"pack", "d", "-o", "o", "--level=10"}, "option '--level' takes a level from 1 to 9, not '10'"},
      {{"pack", "d", "-o", "o", "--nearest"}, "option '--nearest' is for textures and needs --like"},
      {{"pack", "--nearest", "d.png", "-o", "o.ssh", "--store"}, "option '--nearest' is for textures and needs --like"},
      // A set without its end is refused, never read as plain characters.
      {{"x", "a", "-i", "[ab"}, "option '-i' takes a pattern, and '[ab' opens a set with '[' that no ']' closes"},
      {{"x", "a", "--exclude=maps/[!a"},
       "option '--exclude' takes a pattern, and 'maps/[!a' opens a set with '[' that no ']' closes"},
      {{"x", "a", "-x[]"}, "option '-x' takes a pattern, and '[]' opens a set with '[' that no ']' closes"},
      // Control bytes of the command line are shown escaped.
      {{"x", "a", "--\x1b[2J"}, "unknown option '--\\x1B[2J'"},
  };
  for (const auto& c : cases) {
    Options options;
    std::string error;
    EXPECT_FALSE(grimkit::parse_command_line(c.arguments, options, error)) << c.error;
    // The message comes without the program's name, a newline or the hint to --help; those are
    // added around it when the program prints it.
    EXPECT_EQ(error, c.error);
  }
}

// A byte that is not part of a well-formed UTF-8 sequence is escaped by its own value, one byte at
// a time. In E2 82 "A" the sequence breaks off at the A, so both bytes are escaped and the A is
// kept. F4 90 80 80 would be U+110000, one past the last code point.
TEST(Text, JsonStringsKeepUtf8AndEscapeEveryOtherByte) {
  const struct {
    // A std::string, not a char pointer, because one row holds a NUL: its length of 12 is given so
    // that the text does not end after "nul".
    std::string text;
    std::string json;
  } cases[] = {
      {"plain/name.txt", "\"plain/name.txt\""},
      {"quote\" back\\slash", "\"quote\\\" back\\\\slash\""},
      {std::string("nul\0tab\tdel\x7f", 12), "\"nul\\u0000tab\\u0009del\\u007f\""},
      {"\x01\x1f\x20\x7e\x7f\x80", "\"\\u0001\\u001f ~\\u007f\\u0080\""},
      {"esc\x1b[2J\nline", "\"esc\\u001b[2J\\u000aline\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5\""},
      {"caf\xE9", "\"caf\\u00e9\""},                           // Latin-1
      {"\xC3", "\"\\u00c3\""},                                 // cut short
      {"\xC0\xAF", "\"\\u00c0\\u00af\""},                      // overlong "/"
      {"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\""},           // a surrogate
      {"\xF4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},  // above U+10FFFF
      {"\xE2\x82" "A", "\"\\u00e2\\u0082A\""},
  };
  for (const auto& c : cases) EXPECT_EQ(grimkit::json_string(c.text), c.json) << c.json;
}

// The backslash is printable but escaped too, so an escape in the shown text cannot be mistaken
// for characters of the tag itself. Space and "~" are the two ends of the range shown as it is.
TEST(Text, TagsShowPrintableAsciiAndEscapeTheRest) {
  EXPECT_EQ(grimkit::tag_text({'w', 'a', 'l', 'l'}), "wall");
  EXPECT_EQ(grimkit::tag_text({'a', 0, 0x7F, 0xE9}), "a\\x00\\x7F\\xE9");
  EXPECT_EQ(grimkit::tag_text({'\\', ' ', '~', '\n'}), "\\x5C ~\\x0A");
}

}  // namespace
