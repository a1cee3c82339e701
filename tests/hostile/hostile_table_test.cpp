// The three programs among objects that someone with write access to the
// output folder planted before the run: each row names the tool, what is
// planted (a file link, a folder link, a dangling link, a link to a device,
// a hard link, a FIFO, a device node, a plain file, a folder) and where (at
// an output file's name, or at a folder on the way to one), and what the run
// must say, its status, which files it makes, and that nothing outside the
// output folder is new or changed afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "sdt_fixtures.h"
#include "test_support.h"
#include "tree_state.h"

namespace {

namespace fs = std::filesystem;
using grim::test::read_file;
using grim::test::RunResult;
using grim::test::TempDir;
using grim::test::tree_state;
using grim::test::write_file;

enum class Tool { pigmentor, unbaler, soundsift };
enum class Plant { file_link, folder_link, dangling_link, device_link, hard_link, fifo, device, plain_file, folder };
// on_the_way: the outer folder of a nested file's way; on_the_way_inner: the
// folder the nested file lies in, below a real outer folder.
enum class Where { at_name, at_nested_name, on_the_way, on_the_way_inner };

const char* tool_name(Tool tool) {
  switch (tool) {
    case Tool::pigmentor: return "Pigmentor";
    case Tool::unbaler: return "Unbaler";
    case Tool::soundsift: return "Soundsift";
  }
  return "";
}

const char* plant_name(Plant plant) {
  switch (plant) {
    case Plant::file_link: return "file link";
    case Plant::folder_link: return "folder link";
    case Plant::dangling_link: return "dangling link";
    case Plant::device_link: return "link to a device that refuses every write";
    case Plant::hard_link: return "hard link";
    case Plant::fifo: return "FIFO";
    case Plant::device: return "device node";
    case Plant::plain_file: return "plain file";
    case Plant::folder: return "folder";
  }
  return "";
}

// What each tool reads, where it writes, and the names the rows plant at.
struct ToolSetup {
  std::string program;
  std::vector<std::string> args;
  std::string output;     // the output folder, relative to the work folder ("" : the work folder itself)
  std::string file;       // an output file, relative to the output folder
  std::string folder;     // an outer folder on the way to `nested` ("" : the tool makes no folders)
  std::string nested;     // an output file below `folder`
  std::string below;      // the folder between `folder` and `nested`'s name, made real under a link's target
  std::string success_out;
};

const std::string kPigmentorBanner = "\tGrimspire SSH to TGA image converter by Brannoxvel\n\n";
const std::string kUnbalerBanner = "\t\tGrimspire VEZODUZA extractor by Brannoxvel\n";
const std::string kSoundsiftBanner = "\t\tGrimspire SDT extractor by Brannoxvel\n";

ToolSetup setup_for(Tool tool) {
  switch (tool) {
    case Tool::pigmentor:
      return {PIGMENTOR_PATH, {"wall.ssh"}, "", "wall.tga", "", "", "",
              kPigmentorBanner + "Converting wall.ssh...done\n\nConversion complete!\n"};
    case Tool::unbaler:
      return {UNBALER_PATH, {"a.LNK"}, "VEZODUZA_extracted", "readme.txt", "maps", "maps/deeper/level1.map",
              "deeper",
              kUnbalerBanner + "Extracting the archive...\nThe archive has been successfully extracted.\n"};
    case Tool::soundsift:
      return {SOUNDSIFT_PATH, {"VOICE.SDT"}, "VOICE_extracted", "BOOM.vag", "a", "a/b/x.vag", "b",
              kSoundsiftBanner + "Extracting VOICE.SDT...done\n"};
  }
  return {};
}

const std::vector<std::uint8_t> kBoom(400, 0x11);

// The tool's input in `work`. Soundsift's bank holds an entry before and one
// after BOOM, so that a row shows which entries a failure ends; with
// `nested`, an entry below folders too (which Soundsift does not make: they
// must be there), between BOOM and the last one.
void write_input(Tool tool, const fs::path& work, bool nested) {
  switch (tool) {
    case Tool::pigmentor:
      fs::copy_file(fs::path(PIGMENTOR_SAMPLES) / "letter_8bit.ssh", work / "wall.ssh");
      return;
    case Tool::unbaler: {
      using namespace unbaler::fixtures;
      FixtureFolder root;
      root.files.push_back(stored_file("readme.txt", bytes_of("from the archive\n")));
      FixtureFolder deeper;
      deeper.name = "deeper";
      deeper.files.push_back(stored_file("level1.map", bytes_of("WALL DOOR\n")));
      FixtureFolder maps;
      maps.name = "maps";
      maps.folders.push_back(deeper);
      root.folders.push_back(maps);
      write_file(work / "a.LNK", build_archive(root));
      return;
    }
    case Tool::soundsift: {
      using namespace soundsift::fixtures;
      std::vector<Entry> entries = {{.name = "HELLO", .formatCode = kVag, .sampleRate = 44100, .data = patterned(90, 1)},
                                    {.name = "BOOM", .formatCode = kVag, .sampleRate = 22050, .data = kBoom}};
      if (nested) entries.push_back({.name = "a/b/x", .formatCode = kVag, .data = patterned(90, 2)});
      entries.push_back({.name = "THEME", .formatCode = kMp2, .sampleRate = 48000, .data = patterned(250, 3)});
      write_file(work / "VOICE.SDT", build_bank({.entries = entries}).bytes);
      return;
    }
  }
}

bool is_own_regular_file(const fs::path& path) {
  struct stat facts {};
  return ::lstat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_nlink == 1;
}

// A folder with work/ (the tool's input, its output folder made) and
// outside/victim.txt, outside/dir/ beside it.
struct Scene {
  TempDir dir;
  fs::path work = dir / "work";
  fs::path outside = dir / "outside";
  fs::path victim = dir / "outside/victim.txt";
  ToolSetup tool;
  fs::path output;
  explicit Scene(Tool which, bool nested = false) : tool(setup_for(which)) {
    fs::create_directories(outside / "dir");
    write_file(victim, std::string("the user's own file\n"));
    fs::create_directories(work);
    write_input(which, work, nested);
    output = tool.output.empty() ? work : work / tool.output;
    fs::create_directories(output);
  }
  // Plants `plant` at `name` below the output folder. A link leads outside:
  // a file link to victim.txt, a folder link to dir/ (which holds `below`
  // as a real folder), a dangling link to a name that does not exist.
  bool plant(Plant plant, const std::string& name, const std::string& below) {
    const fs::path at = output / name;
    fs::create_directories(at.parent_path());
    switch (plant) {
      case Plant::file_link: fs::create_symlink(victim, at); return true;
      case Plant::folder_link:
        if (!below.empty()) fs::create_directories(outside / "dir" / below);
        fs::create_directory_symlink(outside / "dir", at);
        return true;
      case Plant::dangling_link: fs::create_symlink(outside / "new", at); return true;
      case Plant::device_link: fs::create_symlink("/dev/full", at); return true;
      case Plant::hard_link: fs::create_hard_link(victim, at); return true;
      case Plant::fifo: return ::mkfifo(at.c_str(), 0600) == 0;
      case Plant::device:
        // A node like /dev/full: written through, every write would fail.
        if (::geteuid() != 0) return false;
        return ::mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0;
      case Plant::plain_file: write_file(at, std::string("a file of the user's\n")); return true;
      case Plant::folder: return fs::create_directory(at);
    }
    return false;
  }
  fs::path skipped() const { return tool.output.empty() ? work / tool.file : output; }
  RunResult run(const std::vector<std::string>& args) const {
    // Under timeout(1): a run that blocks on a FIFO ends with 124 instead of hanging.
    std::vector<std::string> all = {"20", tool.program};
    all.insert(all.end(), args.begin(), args.end());
    return grim::test::run_program("/usr/bin/timeout", all, work);
  }
};

struct Row {
  Tool tool;
  Plant plant;
  Where where;
  int status;
  std::string out;  // empty: the tool's success lines
  std::string err;
  // For a run that fails: every regular file the run leaves in the output
  // folder, each with the bytes a run among no hostile objects writes there.
  std::optional<std::vector<std::string>> made = std::nullopt;
};

const char* where_name(Where where) {
  switch (where) {
    case Where::at_name: return " at a file's name";
    case Where::at_nested_name: return " at the name of a file below folders";
    case Where::on_the_way: return " at a folder on a file's way";
    case Where::on_the_way_inner: return " at the folder a file lies in, below a real folder";
  }
  return "";
}

// What a run left in the output: every object below the output folder (for
// Pigmentor, whose output folder is the input's, the one output file) with
// its kind, and a file's bytes when it is a regular file of its own.
std::map<std::string, std::string> outputs_of(const Scene& scene) {
  std::map<std::string, std::string> seen;
  auto note = [&](const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    std::string what = "other";
    if (fs::is_directory(status)) {
      what = "folder";
    } else if (is_own_regular_file(path)) {
      const auto bytes = read_file(path);
      what = "file: " + std::string(bytes.begin(), bytes.end());
    }
    seen[fs::relative(path, scene.output).generic_string()] = what;
  };
  if (scene.tool.output.empty()) {
    note(scene.output / scene.tool.file);
    return seen;
  }
  for (auto it = fs::recursive_directory_iterator(scene.output); it != fs::recursive_directory_iterator(); ++it) {
    if (fs::is_symlink(fs::symlink_status(it->path()))) it.disable_recursion_pending();
    note(it->path());
  }
  return seen;
}

// The output of a run among no hostile objects at all.
std::map<std::string, std::string> clean_outputs(Tool tool, bool nested, const std::string& file) {
  const Scene scene(tool, nested);
  if (nested) fs::create_directories((scene.output / file).parent_path());
  const RunResult r = scene.run(scene.tool.args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return outputs_of(scene);
}

// The regular files of the tool's own below the output folder, with their bytes.
std::map<std::string, std::string> files_made(const std::map<std::string, std::string>& outputs) {
  std::map<std::string, std::string> files;
  for (const auto& [name, what] : outputs) {
    if (what.starts_with("file: ")) files[name] = what;
  }
  return files;
}

void check_row(const Row& row) {
  SCOPED_TRACE(std::string(tool_name(row.tool)) + ", " + plant_name(row.plant) + where_name(row.where));
  const bool nested = row.where != Where::at_name;
  const bool succeeds = row.out.empty();
  Scene scene(row.tool, nested);
  const std::string file = row.where == Where::at_nested_name ? scene.tool.nested : scene.tool.file;
  std::string name = file;
  std::string below;  // what a folder link's target holds
  if (row.where == Where::on_the_way) {
    name = scene.tool.folder;
    below = scene.tool.below;
  } else if (row.where == Where::on_the_way_inner) {
    name = scene.tool.folder + "/" + scene.tool.below;
  }
  if (!scene.plant(row.plant, name, below)) {
    // Only root may make a device node; every other object must be there.
    if (row.plant != Plant::device || ::geteuid() == 0) ADD_FAILURE() << "could not plant it";
    return;
  }
  const auto before = tree_state(scene.dir.path(), {scene.skipped()});
  const RunResult r = scene.run(scene.tool.args);
  EXPECT_EQ(r.exit_code, row.status);
  EXPECT_EQ(r.out, succeeds ? scene.tool.success_out : row.out);
  EXPECT_EQ(r.err, row.err);
  EXPECT_EQ(tree_state(scene.dir.path(), {scene.skipped()}), before);
  const fs::path target = scene.outside / "dir" / below;
  if (fs::exists(target)) {
    EXPECT_TRUE(fs::is_empty(target));
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(scene.outside / "new")));
  if (succeeds) {
    EXPECT_EQ(fs::hard_link_count(scene.victim), 1u);  // a hard link at the name is gone
    EXPECT_TRUE(is_own_regular_file(scene.output / file));
    EXPECT_EQ(outputs_of(scene), clean_outputs(row.tool, nested, file));
  }
  if (row.made) {
    std::map<std::string, std::string> expected;
    const auto clean = clean_outputs(row.tool, nested, file);
    for (const std::string& made : *row.made) {
      expected[made] = clean.count(made) != 0 ? clean.at(made) : "(not in a clean run's output)";
    }
    EXPECT_EQ(files_made(outputs_of(scene)), expected);
  }
}

// Every object at a file's name is replaced by a new file of the tool's
// own; what a link led to, and the other names of a hard link, stay as they
// were. Nothing waits on a FIFO, nothing is written into a device.
const std::vector<Plant> kAtName = {Plant::file_link, Plant::folder_link, Plant::dangling_link, Plant::device_link,
                                    Plant::hard_link, Plant::fifo,        Plant::device,        Plant::plain_file};

TEST(HostileTable, ObjectsAtFileNamesAreReplaced) {
  for (const Tool tool : {Tool::pigmentor, Tool::unbaler}) {
    for (const Plant plant : kAtName) check_row({tool, plant, Where::at_name, 0, "", ""});
  }
  for (const Plant plant : kAtName) check_row({Tool::unbaler, plant, Where::at_nested_name, 0, "", ""});
}

// A folder on the way that is not a real folder ends the tool's work on it:
// nothing is made through it, whatever its target holds.
TEST(HostileTable, UnbalerRefusesAnythingButARealFolderOnTheWay) {
  const std::string out = kUnbalerBanner + "Extracting the archive...\n";
  const std::string link = "Couldn't create directory VEZODUZA_extracted/maps/: it is a symbolic link, not a folder\n";
  const std::string not_folder = "Couldn't create directory VEZODUZA_extracted/maps/: Not a directory\n";
  const std::vector<Row> rows = {
      {Tool::unbaler, Plant::file_link, Where::on_the_way, 1, out, link},
      {Tool::unbaler, Plant::folder_link, Where::on_the_way, 1, out, link},
      {Tool::unbaler, Plant::dangling_link, Where::on_the_way, 1, out, link},
      {Tool::unbaler, Plant::hard_link, Where::on_the_way, 1, out, not_folder},
      {Tool::unbaler, Plant::fifo, Where::on_the_way, 1, out, not_folder},
      {Tool::unbaler, Plant::device, Where::on_the_way, 1, out, not_folder},
      {Tool::unbaler, Plant::plain_file, Where::on_the_way, 1, out, not_folder},
  };
  for (const Row& row : rows) check_row(row);
}

// Anything but a real folder at the output folder itself, beside the input,
// ends the run: nothing is made through it, and Soundsift reads no later bank.
TEST(HostileTable, NoRealFolderAtTheOutputFolderEndsTheRun) {
  struct Case {
    Tool tool;
    Plant plant;
    std::string err;
  };
  const std::string unbaler_link =
      "Couldn't create directory VEZODUZA_extracted/: it is a symbolic link, not a folder\n";
  const std::string soundsift_link = "Couldn't create directory VOICE_extracted/: it is a symbolic link, not a folder\n";
  const Case cases[] = {
      {Tool::unbaler, Plant::folder_link, unbaler_link},
      {Tool::unbaler, Plant::dangling_link, unbaler_link},
      {Tool::soundsift, Plant::folder_link, soundsift_link},
      {Tool::soundsift, Plant::dangling_link, soundsift_link},
      {Tool::soundsift, Plant::plain_file, "Couldn't create directory VOICE_extracted/: Not a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(tool_name(c.tool)) + ", " + plant_name(c.plant));
    Scene scene(c.tool);
    fs::remove(scene.output);
    if (c.plant == Plant::plain_file) {
      write_file(scene.output, std::string("a file of the user's\n"));
    } else {
      fs::create_directory_symlink(c.plant == Plant::folder_link ? scene.outside / "dir" : scene.outside / "new",
                                   scene.output);
    }
    std::vector<std::string> args = scene.tool.args;
    if (c.tool == Tool::soundsift) {
      fs::copy_file(fs::path(SOUNDSIFT_SAMPLES) / "MUSIC.SDT", scene.work / "MUSIC.SDT");
      args.push_back("MUSIC.SDT");
    }
    const auto before = tree_state(scene.dir.path());
    const RunResult r = scene.run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, c.tool == Tool::unbaler ? kUnbalerBanner : kSoundsiftBanner);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(tree_state(scene.dir.path()), before);  // MUSIC_extracted/ is not made either
    EXPECT_TRUE(fs::is_empty(scene.outside / "dir"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(scene.outside / "new")));
  }
}

// A link named on the command line keeps its name until it is read, and
// the file it leads to is never replaced, even where the link lies inside
// the output folder.
TEST(HostileTable, AnInputNamedOnTheCommandLineIsNeverReplaced) {
  {
    SCOPED_TRACE("Pigmentor: the output's name is a link that a later argument names");
    Scene scene(Tool::pigmentor);
    fs::copy_file(fs::path(PIGMENTOR_SAMPLES) / "painted_32bit.ssh", scene.work / "b.ssh");
    fs::create_symlink("b.ssh", scene.work / "wall.tga");
    const auto before = tree_state(scene.dir.path());
    const RunResult r = scene.run({"wall.ssh", "wall.tga"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kPigmentorBanner + "Converting wall.ssh...Converting wall.tga...\nConversion complete!\n");
    EXPECT_EQ(r.err,
              "\n\tCouldn't create file wall.tga: it is one of the files being read\n"
              "\n\tCouldn't create file wall.tga: it is the input file itself\n");
    EXPECT_EQ(tree_state(scene.dir.path()), before);
  }
  {
    SCOPED_TRACE("Pigmentor: the output's name is a link to a later input that no argument names as a link");
    Scene scene(Tool::pigmentor);
    fs::copy_file(fs::path(PIGMENTOR_SAMPLES) / "painted_32bit.ssh", scene.work / "b.ssh");
    fs::create_symlink("b.ssh", scene.work / "wall.tga");
    const auto before = tree_state(scene.dir.path(), {scene.skipped()});
    const RunResult r = scene.run({"wall.ssh", "b.ssh"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kPigmentorBanner + "Converting wall.ssh...done\nConverting b.ssh...done\n\nConversion complete!\n");
    EXPECT_EQ(r.err, "");
    auto after = tree_state(scene.dir.path(), {scene.skipped()});
    EXPECT_EQ(after.erase("work/b.tga"), 1u);
    EXPECT_EQ(after, before);  // b.ssh, which the link led to, is as it was
    EXPECT_EQ(outputs_of(scene), clean_outputs(Tool::pigmentor, false, "wall.tga"));  // the link is replaced
  }
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "Unbaler: the archive is a hard link inside its own output"
                      : "Unbaler: the archive is reached through a link into its own output");
    TempDir dir;
    using namespace unbaler::fixtures;
    FixtureFolder root;
    root.files.push_back(stored_file("readme.txt", bytes_of("from the archive\n")));
    root.files.push_back(stored_file("a.LNK", bytes_of("an entry named like the archive")));
    const Bytes archive = build_archive(root);
    fs::create_directories(dir / "VEZODUZA_extracted");
    write_file(dir / "VEZODUZA_extracted/a.LNK", archive);
    if (hard) {
      fs::create_hard_link(dir / "VEZODUZA_extracted/a.LNK", dir / "a.LNK");
    } else {
      fs::create_symlink("VEZODUZA_extracted/a.LNK", dir / "a.LNK");
    }
    const auto before = tree_state(dir.path(), {dir / "VEZODUZA_extracted"});
    const RunResult r = grim::test::run_program(UNBALER_PATH, {"a.LNK"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, kUnbalerBanner + "Extracting the archive...\n");
    EXPECT_EQ(r.err, "Couldn't create VEZODUZA_extracted/a.LNK: it is one of the files being read\n");
    EXPECT_EQ(read_file(dir / "VEZODUZA_extracted/a.LNK"), archive);
    EXPECT_EQ(read_file(dir / "VEZODUZA_extracted/readme.txt"), bytes_of("from the archive\n"));
    EXPECT_EQ(tree_state(dir.path(), {dir / "VEZODUZA_extracted"}), before);
  }
  using namespace soundsift::fixtures;
  const std::vector<Entry> entries = {
      {.name = "FIRST", .formatCode = kVag, .data = patterned(100, 4)},
      {.name = "SECOND", .formatCode = kMp2, .data = patterned(3000, 5)},
      {.name = "THIRD", .formatCode = kVag, .data = patterned(50, 6)},
  };
  const Entry next = {.name = "HELLO", .formatCode = kVag, .sampleRate = 44100, .data = patterned(90, 2)};
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "Soundsift: the bank is a hard link of a file its own entry writes"
                      : "Soundsift: the bank is a link to a file its own entry writes");
    // The bank lives at VOICE_extracted/SECOND.mp2, the name its second entry writes.
    TempDir dir;
    const fs::path real = dir / "VOICE_extracted/SECOND.mp2";
    fs::create_directories(real.parent_path());
    write_file(real, build_bank({.layout = Layout::HeaderTable, .entries = entries}).bytes);
    const auto bank = read_file(real);
    if (hard) {
      fs::create_hard_link(real, dir / "VOICE.SDT");
    } else {
      fs::create_symlink("VOICE_extracted/SECOND.mp2", dir / "VOICE.SDT");
    }
    write_file(dir / "NEXT.SDT", build_bank({.entries = {next}}).bytes);
    const auto before = tree_state(dir.path(), {dir / "VOICE_extracted"});
    const RunResult r = grim::test::run_program(SOUNDSIFT_PATH, {"VOICE.SDT", "NEXT.SDT"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kSoundsiftBanner + "Extracting VOICE.SDT...Extracting NEXT.SDT...done\n");
    EXPECT_EQ(r.err, "\n\tCouldn't create file VOICE_extracted/SECOND.mp2: it is one of the files being read\n");
    EXPECT_EQ(read_file(real), bank);
    EXPECT_EQ(read_file(dir / "VOICE.SDT"), bank);
    EXPECT_EQ(read_file(dir / "VOICE_extracted/FIRST.vag"), expected_file(entries[0]));
    EXPECT_FALSE(fs::exists(dir / "VOICE_extracted/THIRD.vag"));
    EXPECT_EQ(read_file(dir / "NEXT_extracted/HELLO.vag"), expected_file(next));
    auto after = tree_state(dir.path(), {dir / "VOICE_extracted"});
    EXPECT_EQ(after.erase("NEXT_extracted"), 1u);
    EXPECT_EQ(after.erase("NEXT_extracted/HELLO.vag"), 1u);
    EXPECT_EQ(after, before);
  }
  {
    SCOPED_TRACE("Soundsift: a later bank is a hard link of a file an earlier bank's entry writes");
    TempDir dir;
    const Entry theme = {.name = "THEME", .formatCode = kMp2, .sampleRate = 48000, .data = patterned(250, 3)};
    fs::create_directory(dir / "A_extracted");
    write_file(dir / "A_extracted/X.mp2", build_bank({.entries = {theme}}).bytes);
    fs::create_hard_link(dir / "A_extracted/X.mp2", dir / "B.SDT");
    write_file(dir / "A.SDT", build_bank({.entries = {{.name = "X", .formatCode = kMp2, .data = patterned(5, 7)}}}).bytes);
    const auto bank_b = read_file(dir / "B.SDT");
    const auto before = tree_state(dir.path(), {dir / "A_extracted"});
    const RunResult r = grim::test::run_program(SOUNDSIFT_PATH, {"A.SDT", "B.SDT"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kSoundsiftBanner + "Extracting A.SDT...Extracting B.SDT...done\n");
    EXPECT_EQ(r.err, "\n\tCouldn't create file A_extracted/X.mp2: it is one of the files being read\n");
    EXPECT_EQ(read_file(dir / "A_extracted/X.mp2"), bank_b);
    EXPECT_EQ(read_file(dir / "B_extracted/THEME.mp2"), expected_file(theme));
    auto after = tree_state(dir.path(), {dir / "A_extracted"});
    EXPECT_EQ(after.erase("B_extracted"), 1u);
    EXPECT_EQ(after.erase("B_extracted/THEME.mp2"), 1u);
    EXPECT_EQ(after, before);  // B.SDT as it was
  }
}

// Soundsift's rows, on the output tree: the same objects at a file's name,
// and at a folder part of an entry name. The row of the link at an outer
// folder (`a`) whose target holds a real folder `b` is the one that a check
// of the innermost folder alone lets through.
TEST(HostileTable, SoundsiftKeepsTheSameRules) {
  for (const Plant plant : kAtName) {
    check_row({Tool::soundsift, plant, Where::at_name, 0, "", ""});
    check_row({Tool::soundsift, plant, Where::at_nested_name, 0, "", ""});
  }
  // A failure ends the bank: the entries before it are there, none after.
  const std::string out = kSoundsiftBanner + "Extracting VOICE.SDT...";
  check_row({Tool::soundsift, Plant::folder, Where::at_name, 0, out,
             "\n\tCouldn't create file VOICE_extracted/BOOM.vag: Is a directory\n", {{"HELLO.vag"}}});
  const std::string link = "\n\tCouldn't create file VOICE_extracted/a/b/x.vag: a folder on its way is a symbolic link\n";
  for (const Where where : {Where::on_the_way, Where::on_the_way_inner}) {
    for (const Plant plant : {Plant::file_link, Plant::folder_link, Plant::dangling_link}) {
      check_row({Tool::soundsift, plant, where, 0, out, link, {{"BOOM.vag", "HELLO.vag"}}});
    }
  }
}

// A link inside the output folder named as the second bank: the first
// bank's output must not replace it, and the second argument is still read
// as the bank it leads to.
TEST(HostileTable, SoundsiftKeepsALinkNamedOnTheCommandLine) {
  Scene scene(Tool::soundsift);
  fs::copy_file(fs::path(SOUNDSIFT_SAMPLES) / "MUSIC.SDT", scene.work / "MUSIC.SDT");
  fs::create_symlink("../MUSIC.SDT", scene.output / "BOOM.vag");
  const auto music = read_file(scene.work / "MUSIC.SDT");
  const RunResult r = scene.run({"VOICE.SDT", "VOICE_extracted/BOOM.vag"});
  EXPECT_NE(r.err.find("Couldn't create file VOICE_extracted/BOOM.vag: it is one of the files being read"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("doesn't appear to be a valid SDT file"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_symlink(scene.output / "BOOM.vag"));
  EXPECT_EQ(read_file(scene.work / "MUSIC.SDT"), music);
}

}  // namespace
