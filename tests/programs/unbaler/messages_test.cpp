// Unbaler's words for every fault of the walk: which folder or entry each
// names, "the root folder" for the root, a subfolder's "/" where the text
// speaks of it as a folder, and control bytes shown escaped; and its words
// for the run, the loading and the writing of the tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "unbaler/messages.h"

namespace {

using lnk::FaultCode;
using lnk::FaultEntry;

// One fault and the whole text expected for it, final newline included. There is no label, because
// the text itself serves as the trace when a case fails.
struct MessageCase {
  lnk::Fault fault;
  std::string message;
};

// Sets only the code and the folder, which is enough for faults about a folder as a whole. The
// folder is a path from the output root with its closing slash, as in "maps/deeper/". An empty
// path stands for the root, which the messages must call "the root folder".
lnk::Fault folder_fault(FaultCode code, std::string_view folder) {
  lnk::Fault fault;
  fault.code = code;
  fault.folder = folder;
  return fault;
}

// Starts from folder_fault and adds the kind of entry and its name. Folder and name are kept apart
// and the message joins them: "maps/" and "level1.map" must come out as maps/level1.map, so a
// folder given without its closing slash would run into the name. The name_outside cases pass an
// empty name, and their text speaks of the folder alone.
lnk::Fault entry_fault(FaultCode code, FaultEntry entry, std::string_view folder, std::string_view name) {
  lnk::Fault fault = folder_fault(code, folder);
  fault.entry = entry;
  fault.name = name;
  return fault;
}

TEST(Messages, EveryFaultOfTheWalk) {
  // Built ahead of the table because this text also prints two numbers that the helpers don't set.
  // They differ, 700 announced against 600 unpacked, so a message that swapped them would fail.
  lnk::Fault too_large = entry_fault(FaultCode::stream_too_large, FaultEntry::file, "maps/", "a.bin");
  too_large.announced = 700;
  too_large.file.unpackedSize = 600;
  // The kind of entry matters to the wording. A subfolder that lies too deep is shown as a folder,
  // so "d/d/" and "d" give d/d/d/, while a refused subfolder name is quoted as it stands,
  // "good/.." without a slash. The case with \x1b in the folder and \x01 in the name checks that
  // both parts are escaped.
  const std::vector<MessageCase> cases = {
      {folder_fault(FaultCode::header_too_short, ""), "Damaged archive: the file is too short for its 24-byte header\n"},
      {folder_fault(FaultCode::record_outside, ""),
       "Damaged archive: the folder record of the root folder lies outside the file\n"},
      {folder_fault(FaultCode::record_outside, "maps/deeper/"),
       "Damaged archive: the folder record of maps/deeper/ lies outside the file\n"},
      {folder_fault(FaultCode::ancestor, "loop/"),
       "Damaged archive: the folder loop/ leads back to one of its own ancestors\n"},
      {folder_fault(FaultCode::reused, "two/"),
       "Damaged archive: the folder two/ reuses the folder record of another folder\n"},
      {folder_fault(FaultCode::file_table_outside, ""),
       "Damaged archive: the file table of the root folder reaches past the end of the file\n"},
      {folder_fault(FaultCode::subfolder_table_outside, "maps/"),
       "Damaged archive: the subfolder table of maps/ reaches past the end of the file\n"},
      {folder_fault(FaultCode::too_many_entries, "d7/"),
       "Damaged archive: the tables reached from d7/ hold more entries than the file has room for\n"},
      {entry_fault(FaultCode::name_outside, FaultEntry::file, "", ""),
       "Damaged archive: an entry name in the root folder lies outside the file or has no terminating zero\n"},
      {entry_fault(FaultCode::name_outside, FaultEntry::subfolder, "maps/", ""),
       "Damaged archive: an entry name in maps/ lies outside the file or has no terminating zero\n"},
      {entry_fault(FaultCode::not_plain_name, FaultEntry::subfolder, "good/", ".."),
       "Refusing to extract \"good/..\": it is not a plain file or folder name\n"},
      {entry_fault(FaultCode::not_plain_name, FaultEntry::file, "b\x1b/", "c\x01"),
       "Refusing to extract \"b\\x1B/c\\x01\": it is not a plain file or folder name\n"},
      {entry_fault(FaultCode::too_deep, FaultEntry::subfolder, "d/d/", "d"),
       "Damaged archive: the folder d/d/d/ lies more than 256 levels deep\n"},
      {entry_fault(FaultCode::data_outside, FaultEntry::file, "maps/", "level1.map"),
       "Damaged archive: the data of maps/level1.map reaches past the end of the file\n"},
      {entry_fault(FaultCode::stream_header_cut, FaultEntry::file, "", "cut.bin"),
       "Damaged archive: the RefPack stream of cut.bin is damaged: it runs past its stored bytes without a stop "
       "command\n"},
      {too_large,
       "Damaged archive: the RefPack header of maps/a.bin announces 700 bytes, more than its unpacked size of 600\n"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(unbaler::fault_message(c.fault), c.message);
  }
  // Checked outside the table because this function takes a finished path and a decoder status
  // instead of a Fault. DEL (0x7F) must be escaped as well, although it lies above the printable
  // characters and not below the space like the other control bytes here.
  EXPECT_EQ(unbaler::damaged_stream_message("x/\x7f", refpack::RefpackStatus::DistanceTooFar),
            "Damaged archive: the RefPack stream of x/\\x7F is damaged: it copies from before the start of the entry\n");
}

// The texts of the run, the loading and the writing of the tree: names as
// printable text (each escaped once: the archive's name comes escaped
// already), numbers in the form and width each text gives them.
TEST(Messages, EveryTextOfTheRunAndTheTree) {
  // Input for the mismatch warning, whose four numbers all differ so that none can stand in
  // another's place. 0xFFFFFFFF fills all eight hex digits, while 0x1A and 0x123456 show the
  // padding with zeros, to 0x0000001A and 0x00123456.
  lnk::FileEntry entry;
  entry.storedSize = 0x1A;
  entry.unpackedSize = 0xFFFFFFFF;
  refpack::RefpackResult decoded;
  decoded.consumed = 0x19;
  decoded.header_size = 0x123456;
  // The sizes are chosen to catch narrowing: 5000000000 and 123456789012 don't fit in 32 bits, and
  // UINT64_MAX needs all 64. Passing true to load_failure_message adds the sentence about the
  // build's limit, and its number is made from SIZE_MAX because that depends on the platform.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {unbaler::line_text(unbaler::Line::banner), "\t\tGrimspire VEZODUZA extractor by Brannoxvel\n"},
      {unbaler::line_text(unbaler::Line::usage), "Usage: Unbaler.exe <VEZODUZA.LNK>\n"},
      {unbaler::line_text(unbaler::Line::extracting), "Extracting the archive...\n"},
      {unbaler::line_text(unbaler::Line::extracted), "The archive has been successfully extracted.\n"},
      {unbaler::open_failure_message("a\\x01.LNK", "No such file or directory"),
       "Couldn't open a\\x01.LNK: No such file or directory\n"},
      {unbaler::read_failure_message("a.LNK", "the file ended early"), "Couldn't read a.LNK: the file ended early\n"},
      {unbaler::not_an_archive_message("b\\x7F"), "b\\x7F doesn't appear to be Grimspire's VEZODUZA archive.\n"},
      {unbaler::load_failure_message(5000000000ULL, false),
       "Couldn't allocate 5000000000 bytes for loading the file into memory\n"},
      {unbaler::load_failure_message(UINT64_MAX, true),
       "Couldn't allocate 18446744073709551615 bytes for loading the file into memory: this build can hold at most " +
           std::to_string(SIZE_MAX) + " bytes\n"},
      {unbaler::budget_message("maps/\x1b.bin", 123456789012ULL),
       "Refusing to extract \"maps/\\x1B.bin\": the archive would unpack to more than 123456789012 bytes, more "
       "than any genuine archive of its size holds\n"},
      {unbaler::decode_allocation_message(70000, "out/VEZODUZA_extracted/\x02.bin"),
       "Couldn't allocate 70000 bytes to decompress entry out/VEZODUZA_extracted/\\x02.bin\n"},
      {unbaler::folder_failure_message("out/VEZODUZA_extracted/\x03/", "Permission denied"),
       "Couldn't create directory out/VEZODUZA_extracted/\\x03/: Permission denied\n"},
      {unbaler::create_failure_message("VEZODUZA_extracted/a\x04", "File exists"),
       "Couldn't create VEZODUZA_extracted/a\\x04: File exists\n"},
      {unbaler::write_failure_message("VEZODUZA_extracted/a\x05", "No space left on device"),
       "Couldn't write VEZODUZA_extracted/a\\x05: No space left on device\n"},
      {unbaler::mismatch_warning("m/\x06.bin", entry, decoded),
       "\nWARNING: # of processed bytes mismatch for m/\\x06.bin\n"
       "\tCompressed size reported in header:\t\t0x0000001A\n"
       "\tActual # of compressed bytes processed:\t\t0x00000019\n"
       "\tUncompressed size reported in header:\t\t0xFFFFFFFF\n"
       "\tUncompressed size reported in RefPack's header:\t0x00123456\n"
       "Saving it anyway (using size reported in RefPack's header)...\n\n"},
  };
  // Every message was already made while the table was being filled, so this loop only compares.
  // EXPECT_EQ lets it go on after a mismatch, and one run reports all wrong texts.
  for (const auto& [message, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(message, expected);
  }
}

}  // namespace
