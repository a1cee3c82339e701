// write_sound_entry: file names, the VAG header, unknown format codes and
// failures of the output file, written into an output tree in memory; and
// the entry's file written into any tree.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "bytes/windows_names.h"
#include "memory_tree.h"
#include "sdt_fixtures.h"
#include "platform/console.h"
#include "soundsift/sound_file.h"

namespace soundsift {
namespace {

using fixtures::Bytes;
using grim::testing::MemoryTree;

using fixtures::header_for;
using sdt::SdtEntryHeader;

struct Writer {
  MemoryTree files;  // the tree of the bank's folder, "out/"
  grim::CapturedConsole console;
  BankOutput output{.outputPath = "out/", .nameArea = 4, .files = files, .console = console};

  bool write(const SdtEntryHeader& header, const Bytes& data = {}) {
    return write_sound_entry(data, header, output);
  }
  void fail(MemoryTree::Step step, const std::string& text) { files.failures.push_back({step, "", text}); }
};

TEST(WriteSoundEntry, NamesTheFileAfterTheNameUpToItsFirstDotOrZeroByte) {
  struct Case {
    std::string name;
    std::uint16_t formatCode;
    std::string path;  // as messages show it
    std::string file;  // in the bank's folder
  };
  const Case cases[] = {
      {"BOOM.VAG", 0x8010, "out/BOOM.vag", "BOOM.vag"},
      {"A.B.C", 0x2410, "out/A.mp2", "A.mp2"},
      {"MiXeD", 0x2510, "out/MiXeD.mp2", "MiXeD.mp2"},
      {"SIXTEENCHARSNAME", 0x2510, "out/SIXTEENCHARSNAME.mp2", "SIXTEENCHARSNAME.mp2"},
      {"SIXTEENCHARSNAME", 0x8010, "out/SIXTEENCHARSNAME.vag", "SIXTEENCHARSNAME.vag"},
      {".HIDDEN", 0x8010, "out/.vag", ".vag"},
      {std::string(16, '\0'), 0x2410, "out/.mp2", ".mp2"},
      {std::string("AB\0CD.E", 7), 0x8010, "out/AB.vag", "AB.vag"},
      // Separators stay as they are; the cut at the first dot keeps ".." out.
      {"../../evil", 0x8010, "out/.vag", ".vag"},
      {"..\\..\\evil", 0x8010, "out/.vag", ".vag"},
      // A folder part names a folder below the bank's (one that is there);
      // empty parts are dropped, as the system drops them in a path.
      {"sub/file", 0x8010, "out/sub/file.vag", "sub/file.vag"},
      {"/rooted", 0x2410, "out//rooted.mp2", "rooted.mp2"},
      {"sub//x", 0x2410, "out/sub//x.mp2", "sub/x.mp2"},
#if defined(_WIN32)  // "\\" separates folders too
      {"\\sub\\..\\..\\y", 0x2410, "out/\\sub\\.mp2", "sub/.mp2"},
#else
      {"\\x\\..\\..\\y", 0x2410, "out/\\x\\.mp2", "\\x\\.mp2"},
#endif
  };
  for (const Case& c : cases) {
    Writer writer;
    writer.files.folders.insert("sub");
    ASSERT_TRUE(writer.write(header_for(c.name, c.formatCode))) << c.path;
    EXPECT_EQ(writer.files.created(), std::vector<std::string>{c.file});
    EXPECT_EQ(writer.output.outputPath, c.path);
    EXPECT_EQ(writer.console.err_text, "");
  }
}

TEST(WriteSoundEntry, AnotherEntryReplacesOnlyTheTextBehindTheNameArea) {
  Writer writer;
  ASSERT_TRUE(writer.write(header_for("SIXTEENCHARSNAME", 0x8010)));
  ASSERT_TRUE(writer.write(header_for("B", 0x2410)));
  EXPECT_EQ(writer.files.created(), (std::vector<std::string>{"SIXTEENCHARSNAME.vag", "B.mp2"}));
}

TEST(WriteSoundEntry, VagFileIsTheBigEndianHeaderThenTheData) {
  Writer writer;
  Bytes data(4096);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(writer.write(header_for("BOOM.VAG", 0x8010, 4096, 22050), data));

  Bytes expected = {'V', 'A', 'G', 'p', 0, 0, 0, 0, 0, 0, 0, 0,
                    0x00, 0x00, 0x10, 0x00,  // 4096
                    0x00, 0x00, 0x56, 0x22,  // 22050
                    'B', 'r', 'a', 'n', 'n', 'o', 'x', 'v', 'e', 'l', 0, 0,
                    'B', 'O', 'O', 'M', '.', 'V', 'A', 'G', 0, 0, 0, 0, 0, 0, 0, 0};
  expected.insert(expected.end(), data.begin(), data.end());
  const Bytes& file = writer.files.files.at("BOOM.vag");
  EXPECT_EQ(file.size(), 4144u);
  EXPECT_EQ(file, expected);
}

TEST(WriteSoundEntry, Mp2FileHoldsTheDataUnchanged) {
  for (std::uint16_t code : {0x2410, 0x2510}) {
    Writer writer;
    const Bytes data = fixtures::silent_mp2_frames(2);
    ASSERT_TRUE(writer.write(header_for("T", code, static_cast<std::uint32_t>(data.size())), data));
    EXPECT_EQ(writer.files.files.at("T.mp2"), data);
  }
}

TEST(WriteSoundEntry, UnknownFormatCodeFailsWithoutAFile) {
  struct Case {
    std::uint16_t code;
    std::string message;
  };
  const Case cases[] = {
      {0x0010, "\n\tUnknown sound format for entry DRUM.VAG (field value: 0x0010)\n"},
      {0x8011, "\n\tUnknown sound format for entry DRUM.VAG (field value: 0x8011)\n"},
      {0x0000, "\n\tUnknown sound format for entry DRUM.VAG (field value: 0x0000)\n"},
      {0xFFFF, "\n\tUnknown sound format for entry DRUM.VAG (field value: 0xFFFF)\n"},
  };
  for (const Case& c : cases) {
    Writer writer;
    EXPECT_FALSE(writer.write(header_for("DRUM.VAG", c.code)));
    EXPECT_EQ(writer.console.err_text, c.message);
    EXPECT_TRUE(writer.files.created().empty());
    EXPECT_EQ(writer.output.outputPath, "out/");
  }
  // A name of all 16 bytes is printed whole and no further.
  Writer writer;
  EXPECT_FALSE(writer.write(header_for("SIXTEENCHARSNAME", 0x1234)));
  EXPECT_EQ(writer.console.err_text, "\n\tUnknown sound format for entry SIXTEENCHARSNAME (field value: 0x1234)\n");
}

TEST(DeviceNames, EntryBaseNamesThatWindowsReservesInEveryFolder) {
  struct Case {
    std::string baseName;
    bool device;
  };
  const Case cases[] = {
      {"CON", true},      {"con", true},        {"PRN", true},       {"AUX", true},
      {"NuL", true},      {"COM1", true},       {"com9", true},      {"LPT1", true},
      {"LPT9", true},     {"COM0", true},       {"CONIN$", true},    {"conout$", true},
      {"COM\xB9", true},  // COM followed by a superscript one, as Windows-1252 stores it
      {"LPT\xB3", true},
      // Windows ignores trailing spaces and what follows a colon.
      {"CON  ", true},    {"NUL:stream", true}, {"AUX :x", true},
      // Only the last part of the path counts.
      {"sub/CON", true},  {"a\\b\\prn", true}, {"CON/x", false},
      {"", false},        {"CONSOLE", false},   {"COM", false},      {"COM10", false},
      {"LPT", false},     {" CON", false},      {"XCON", false},     {"NULL", false},
      {"COMA", false},    {"BOOM", false},      {"SIXTEENCHARSNAME", false},
  };
  for (const Case& c : cases) EXPECT_EQ(grim::is_windows_device_name(c.baseName), c.device) << c.baseName;
}

TEST(WriteSoundEntry, DeviceNameIsRefusedWhereTheSystemReservesIt) {
  for (const char* name : {"CON", "nul.vag", "sub/COM1"}) {
    Writer writer;
    writer.files.folders.insert("sub");
    const bool written = writer.write(header_for(name, 0x8010, 3), {1, 2, 3});
    const std::string file = sdt::entry_base_name(header_for(name, 0x8010).name) + ".vag";
    const std::string path = "out/" + file;
    if (grim::kSystemReservesDeviceNames) {
      // The system would open the device instead of a file in the folder.
      EXPECT_FALSE(written) << name;
      EXPECT_EQ(writer.console.err_text, "\n\tCouldn't create file " + path + ": the name is reserved for a device\n");
      EXPECT_TRUE(writer.files.created().empty()) << name;
    } else {
      // An ordinary name here: the file is made like any other.
      EXPECT_TRUE(written) << name;
      EXPECT_EQ(writer.files.created(), std::vector<std::string>{file});
    }
  }
}

TEST(WriteSoundEntry, ReportsACreateWriteOrCloseFailureWithTheFileAndTheSystemText) {
  struct Case {
    bool failCreate, failWrite, failClose;
    std::string message;
  };
  const Case cases[] = {
      {true, false, false, "\n\tCouldn't create file out/A.vag: Permission denied\n"},
      {false, true, false, "\n\tCouldn't write file out/A.vag: No space left on device\n"},
      {false, false, true, "\n\tCouldn't write file out/A.vag: Input/output error\n"},
      // The write's own text is kept when the close fails as well.
      {false, true, true, "\n\tCouldn't write file out/A.vag: No space left on device\n"},
  };
  for (const Case& c : cases) {
    Writer writer;
    if (c.failCreate) writer.fail(MemoryTree::Step::create_file, "Permission denied");
    if (c.failWrite) writer.fail(MemoryTree::Step::write, "No space left on device");
    if (c.failClose) writer.fail(MemoryTree::Step::close_file, "Input/output error");
    EXPECT_FALSE(writer.write(header_for("A", 0x8010, 3), {1, 2, 3}));
    EXPECT_EQ(writer.console.err_text, c.message);
    EXPECT_EQ(writer.console.out_text, "");
  }
}

// The entry's file written into any tree at a name of its choice: the same
// bytes as the entry's file.
TEST(WriteEntryFile, WritesTheEntrysFileAtAnyNameAndReportsTheStepThatFails) {
  for (const fixtures::Entry& entry : fixtures::file_entries()) {
    const SdtEntryHeader header = fixtures::parsed_header(entry);
    sdt::SoundKind kind{};
    ASSERT_TRUE(sdt::sound_kind_for(header.formatCode, kind)) << entry.name;
    MemoryTree tree;
    tree.folders.insert("snd");
    EntryFileFailure failure;
    ASSERT_TRUE(write_entry_file(tree, "snd/x", entry.data, header, kind, failure)) << failure.text;
    EXPECT_EQ(tree.files.at("snd/x"), fixtures::expected_file(entry)) << entry.name;
    EXPECT_FALSE(tree.is_open());
    // A folder that is not there: the create step fails with the tree's text.
    EXPECT_FALSE(write_entry_file(tree, "gone/x", entry.data, header, kind, failure));
    EXPECT_STREQ(failure.step, "create");
    EXPECT_EQ(failure.text, std::strerror(ENOENT));
  }
}

}  // namespace
}  // namespace soundsift
