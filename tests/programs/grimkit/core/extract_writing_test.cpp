// extract into the in-memory tree when writing goes wrong: a file that fails
// to be written leaves nothing at its name, a full disk ends its FILE with
// one message, and two names that the system takes for one file are told
// apart before the second is written. Also how --json keeps such names
// apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "grimkit/extract.h"
#include "grimkit/text.h"
#include "memory_tree.h"
#include "platform/console.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Step = grim::testing::MemoryTree::Step;
using unbaler::fixtures::build_archive;
using unbaler::fixtures::bytes_of;
using unbaler::fixtures::FixtureFile;
using unbaler::fixtures::FixtureFolder;
using unbaler::fixtures::stored_file;

// Input FILEs in a temporary folder, extracted into a MemoryTree.
struct Extraction {
  std::string input(const std::string& name, const Bytes& bytes) {
    grim::test::write_file(dir / name, bytes);
    return (dir / name).string();
  }
  int run(const std::vector<std::string>& files, std::size_t jobs = 1,
          grim::NameRule names = grim::kSystemNameRule) {
    grimkit::Options options;
    options.command = grimkit::Command::extract;
    options.files = files;
    options.directory = "out";
    options.jobs = jobs;
    grimkit::ExtractSettings settings;
    settings.names = names;
    return grimkit::extract_into(tree, options, console, settings);
  }
  grim::test::TempDir dir;
  grim::testing::MemoryTree tree;
  grim::CapturedConsole console;
};

// f0 .. f<count-1>, each holding its own name; `damaged_at` (when below
// count) holds a RefPack stream that copies from before its start instead,
// which fails with a message of its own.
Bytes numbered_archive(int count, int damaged_at = -1) {
  FixtureFolder root;
  for (int i = 0; i < count; ++i) {
    const std::string name = "f" + std::to_string(i);
    if (i == damaged_at) {
      root.files.push_back(FixtureFile{name, unbaler::fixtures::RefpackWriter(64).copy2("", 3, 5).stop().bytes(), 64});
    } else {
      root.files.push_back(stored_file(name, bytes_of(name)));
    }
  }
  return build_archive(root);
}

std::vector<std::string> names_of(const std::map<std::string, Bytes>& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

// Where a file fails and with what text: a full disk or quota, at the file's
// creation, a write or the close, ends the FILE after its one message; any
// other failure only that file. Either way a failed file that was made is
// discarded, never left in part under its name; the entry damaged after it
// speaks only when the FILE goes on.
TEST(ExtractWriting, AFailedFileIsDiscardedAndAFullDiskEndsItsFile) {
  struct Case {
    const char* what;
    Step step;
    std::string text;
    std::vector<std::string> files_left;
    std::string err_after_input;  // the messages, each after "grimkit: "
    long discards = 1;            // of A/f1: none when it was never made
  };
  const std::vector<std::string> all_but_f1 = {"A/f0", "A/f2", "A/f4"};
  const std::string no_space = std::strerror(ENOSPC);
  std::vector<Case> cases = {
      {"no space at a write", Step::write, no_space, {"A/f0"}, "out/A/f1: " + no_space + "\n"},
      {"no space at the close", Step::close_file, no_space, {"A/f0"}, "out/A/f1: " + no_space + "\n"},
      {"another write failure", Step::write, "Input/output error", all_but_f1,
       "out/A/f1: Input/output error\n@: f3: *\n"},
      {"no space at the creation", Step::create_file, no_space, {"A/f0"}, "out/A/f1: " + no_space + "\n", 0},
      {"another creation failure", Step::create_file, "Permission denied", all_but_f1,
       "out/A/f1: Permission denied\n@: f3: *\n", 0},
  };
#if defined(EDQUOT)
  const std::string quota = std::strerror(EDQUOT);
  cases.push_back({"quota at a write", Step::write, quota, {"A/f0"}, "out/A/f1: " + quota + "\n"});
  cases.push_back({"quota at the creation", Step::create_file, quota, {"A/f0"}, "out/A/f1: " + quota + "\n", 0});
#endif
  for (const Case& c : cases) {
    for (const std::size_t jobs : {1u, 4u}) {
      SCOPED_TRACE(std::string(c.what) + ", jobs " + std::to_string(jobs));
      Extraction x;
      const std::string archive = x.input("A.LNK", numbered_archive(5, 3));
      x.tree.failures = {{c.step, "A/f1", c.text}};
      EXPECT_EQ(x.run({archive}, jobs), 1);
      EXPECT_EQ(names_of(x.tree.files), c.files_left);
      EXPECT_FALSE(x.tree.is_open());
      for (const auto& [name, bytes] : x.tree.files) EXPECT_EQ(x.tree.text_of(name), name.substr(2)) << name;
      // The damaged entry's own text is the archive walker's; only its head is pinned.
      std::string expected = "grimkit: " + c.err_after_input;
      const std::size_t at = expected.find("@: f3: *\n");
      if (at != std::string::npos) {
        expected.replace(at, std::string::npos, "grimkit: " + archive + ": f3: ");
        EXPECT_EQ(x.console.err_text.substr(0, expected.size()), expected);
        EXPECT_EQ(std::count(x.console.err_text.begin(), x.console.err_text.end(), '\n'), 2);
      } else {
        EXPECT_EQ(x.console.err_text, expected);
      }
      const auto discards = std::count(x.tree.steps.begin(), x.tree.steps.end(), std::string("discard A/f1"));
      EXPECT_EQ(discards, c.discards);
    }
  }
}

// The disk that is full for the first FILE is tried again for the next: a
// removed file gave its space back, and the next FILE's folder may be on
// another volume. Each FILE says so once.
TEST(ExtractWriting, TheFilesAfterAFullOneAreStillTried) {
  Extraction x;
  const std::string first = x.input("A.LNK", numbered_archive(3));
  const std::string second = x.input("B.LNK", numbered_archive(3));
  const std::string third = x.input("C.LNK", numbered_archive(2));
  const std::string no_space = std::strerror(ENOSPC);
  x.tree.failures = {{Step::write, "A/f0", no_space}, {Step::write, "C/f1", no_space}};
  EXPECT_EQ(x.run({first, second, third}), 1);
  EXPECT_EQ(x.console.err_text, "grimkit: out/A/f0: " + no_space + "\ngrimkit: out/C/f1: " + no_space + "\n");
  EXPECT_EQ(names_of(x.tree.files), (std::vector<std::string>{"B/f0", "B/f1", "B/f2", "C/f0"}));
}

// An archive whose entries bear `names` (a name with a "/" lies in a folder).
Bytes archive_of(const std::vector<std::string>& names) {
  FixtureFolder root;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k];
    const FixtureFile file = stored_file(name.substr(name.rfind('/') + 1), bytes_of("entry " + std::to_string(k)));
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos) {
      root.files.push_back(file);
      continue;
    }
    const std::string folder = name.substr(0, slash);
    auto found = std::find_if(root.folders.begin(), root.folders.end(),
                              [&](const FixtureFolder& f) { return f.name == folder; });
    if (found == root.folders.end()) {
      root.folders.push_back(FixtureFolder{folder, {}, {}});
      found = root.folders.end() - 1;
    }
    found->files.push_back(file);
  }
  return build_archive(root);
}

// A folder the disk has no room for ends its FILE too, after one message:
// the entries after it, in that folder or not, are not tried (an archive
// lists a folder's files before its folders). Any other failure to make a
// folder fails only what lies below it (Extract.OutputFailures...).
TEST(ExtractWriting, AFolderTheDiskHasNoRoomForEndsItsFile) {
  for (const std::size_t jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    Extraction x;
    const std::string archive = x.input("A.LNK", archive_of({"first", "sub/a", "sub/b", "other/c", "last"}));
    const std::string next = x.input("B.LNK", numbered_archive(2));
    const std::string no_space = std::strerror(ENOSPC);
    x.tree.failures = {{Step::make_folder, "A/sub", no_space}};
    EXPECT_EQ(x.run({archive, next}, jobs), 1);
    EXPECT_EQ(x.console.err_text, "grimkit: out/A/sub: " + no_space + "\n");
    EXPECT_EQ(names_of(x.tree.files), (std::vector<std::string>{"A/first", "A/last", "B/f0", "B/f1"}));
    EXPECT_EQ(x.tree.folders.count("A/other"), 0u);
  }
}

// Names that become one file on Windows: the second of two spellings is
// refused and the first kept; the same spelling twice is the archive's own
// repeat, the last one written as before. Under the exact rule of POSIX
// systems every spelling is a file of its own.
TEST(ExtractWriting, TwoSpellingsOfOneFileAreRefusedWhereTheSystemMakesThemOne) {
  struct Case {
    std::vector<std::string> entries;
    grim::NameRule rule;
    std::map<std::string, std::string> files;  // path below DIR -> bytes
    std::vector<std::pair<std::string, std::string>> refused;  // entry (as shown), the one kept
  };
  const auto windows = grim::NameRule::windows;
  const auto exact = grim::NameRule::exact;
  const Case cases[] = {
      {{"caf\xC3\xA9", "caf\xE9"}, windows, {{"A/caf\xC3\xA9", "entry 0"}}, {{"caf\xE9", "caf\xC3\xA9"}}},
      {{"Case.txt", "case.txt"}, windows, {{"A/Case.txt", "entry 0"}}, {{"case.txt", "Case.txt"}}},
      {{"maps/Level.map", "MAPS/level.MAP", "maps/other"}, windows,
       {{"A/maps/Level.map", "entry 0"}, {"A/maps/other", "entry 2"}}, {{"MAPS/level.MAP", "maps/Level.map"}}},
      {{"same", "same"}, windows, {{"A/same", "entry 1"}}, {}},
      {{"Case.txt", "case.txt", "caf\xC3\xA9", "caf\xE9"}, exact,
       {{"A/Case.txt", "entry 0"}, {"A/case.txt", "entry 1"}, {"A/caf\xC3\xA9", "entry 2"}, {"A/caf\xE9", "entry 3"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries.front() + ", " + (c.rule == windows ? "windows" : "exact"));
    Extraction x;
    const std::string archive = x.input("A.LNK", archive_of(c.entries));
    EXPECT_EQ(x.run({archive}, 1, c.rule), c.refused.empty() ? 0 : 1);
    std::map<std::string, std::string> files;
    for (const auto& [name, bytes] : x.tree.files) files[name] = x.tree.text_of(name);
    EXPECT_EQ(files, c.files);
    std::string err;
    for (const auto& [entry, kept] : c.refused)
      err += "grimkit: " + grim::printable(archive) + ": " + grim::printable(entry) +
             ": its name becomes the same file as out/A/" + grim::printable(kept) + " on this system\n";
    EXPECT_EQ(x.console.err_text, err);
  }
}

// --json writes a name that is valid UTF-8 as it is and any other byte by
// byte, so the two spellings of "café" stay two names in a listing.
TEST(ExtractWriting, JsonTellsTheTwoSpellingsApart) {
  EXPECT_EQ(grimkit::json_string("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  EXPECT_EQ(grimkit::json_string("caf\xE9"), "\"caf\\u00e9\"");
  EXPECT_EQ(grimkit::json_string("caf\xC3"), "\"caf\\u00c3\"");
}

}  // namespace
