/*
 * Turns the states, faults and sizes of a run into finished console text; it prints nothing
 * itself, so the caller picks the stream. A walk fault enters through fault_message, which first
 * tries the table of sentences that need only a folder and then builds those that need an entry or
 * numbers. Paths taken from a fault go through grim::printable here, while the messages about
 * opening, reading and recognising the archive take a path the caller has already made printable.
 */
#include "unbaler/messages.h"

#include <cstdint>

#include "bytes/text.h"
#include "platform/output_tree.h"
#include "words/format_words.h"

namespace unbaler {
namespace {

// How a folder is named in messages: its path inside the archive, or "the root folder".
std::string folder_label(const lnk::Fault& fault) {
  // The root's path inside the archive is empty, and an empty %s would leave a hole in the
  // sentence.
  if (fault.folder.empty()) return "the root folder";
  return grim::printable(fault.folder);
}

// The path inside the archive of the entry the fault concerns (a subfolder's
// with its "/" when `as_folder`).
std::string entry_path(const lnk::Fault& fault, bool as_folder = false) {
  // Folder and name are joined with no separator, so the folder must bring its own trailing slash:
  // "a/" and "b" give "a/b", or "a/b/" as a folder. The joined text is made printable last, as one
  // piece.
  std::string path(fault.folder);
  path += fault.name;
  if (as_folder) path += '/';
  return grim::printable(path);
}

// The texts that name only the folder a fault concerns or lies in; null for the others.
const char* folder_text(lnk::FaultCode code) {
  // fault_message uses the returned text as a format string with one string argument, so each text
  // here must hold exactly one %s and no other conversion. Null is the signal to go on to the
  // second switch.
  switch (code) {
    case lnk::FaultCode::record_outside:
      return "Damaged archive: the folder record of %s lies outside the file\n";
    case lnk::FaultCode::ancestor:
      return "Damaged archive: the folder %s leads back to one of its own ancestors\n";
    case lnk::FaultCode::reused:
      return "Damaged archive: the folder %s reuses the folder record of another folder\n";
    case lnk::FaultCode::file_table_outside:
      return "Damaged archive: the file table of %s reaches past the end of the file\n";
    case lnk::FaultCode::subfolder_table_outside:
      return "Damaged archive: the subfolder table of %s reaches past the end of the file\n";
    case lnk::FaultCode::too_many_entries:
      return "Damaged archive: the tables reached from %s hold more entries than the file has room for\n";
    case lnk::FaultCode::name_outside:
      return "Damaged archive: an entry name in %s lies outside the file or has no terminating zero\n";
    default:
      return nullptr;
  }
}

// A printable copy of a name for a %s.
std::string shown(std::string_view name) { return grim::printable(name); }

}  // namespace

const char* line_text(Line line) {
  switch (line) {
    case Line::banner:
      return "\t\tGrimspire VEZODUZA extractor by Brannoxvel\n";
    case Line::usage:
      return "Usage: Unbaler.exe <VEZODUZA.LNK>\n";
    case Line::extracting:
      return "Extracting the archive...\n";
    case Line::extracted:
      return "The archive has been successfully extracted.\n";
  }
  // Reached only by a value outside the enumeration. Having no default label lets a compiler warn
  // when a new Line has no text.
  return "";
}

std::string open_failure_message(std::string_view shown, std::string_view error_text) {
  // %s needs a terminating zero, which a string_view doesn't promise, hence the std::string
  // copies. The parameter hides the helper shown() in this function.
  return grim::format_text("Couldn't open %s: %s\n", std::string(shown).c_str(), std::string(error_text).c_str());
}

// The extraction also uses this when the archive was cut during the walk; the reason is then a
// fixed text instead of a system error.
std::string read_failure_message(std::string_view shown, std::string_view error_text) {
  return grim::format_text("Couldn't read %s: %s\n", std::string(shown).c_str(), std::string(error_text).c_str());
}

std::string not_an_archive_message(std::string_view shown) {
  return grim::format_text("%s doesn't appear to be Grimspire's VEZODUZA archive.\n", std::string(shown).c_str());
}

std::string load_failure_message(std::uint64_t size, bool too_large) {
  const auto bytes = static_cast<unsigned long long>(size);
  // The size stays 64 bits wide even where size_t has 32. There an archive of 5000000000 bytes is
  // reported in full beside the limit of 4294967295.
  if (too_large)
    return grim::format_text(
        "Couldn't allocate %llu bytes for loading the file into memory: this build can hold at most %zu bytes\n",
        bytes, SIZE_MAX);
  return grim::format_text("Couldn't allocate %llu bytes for loading the file into memory\n", bytes);
}

std::string budget_message(std::string_view path, std::uint64_t limit) {
  // The number printed is the whole budget, not what was left of it when this entry was refused.
  return grim::format_text(
      "Refusing to extract \"%s\": the archive would unpack to more than %llu bytes, more than any "
      "genuine archive of its size holds\n",
      shown(path).c_str(), static_cast<unsigned long long>(limit));
}

std::string decode_allocation_message(std::size_t capacity, std::string_view full_path) {
  return grim::format_text("Couldn't allocate %u bytes to decompress entry %s\n", static_cast<unsigned>(capacity),
                           shown(full_path).c_str());
}

// The grim:: prefix is essential: without it the call would find this very function and recurse
// without end.
std::string folder_failure_message(std::string_view full_path, std::string_view error_text) {
  // The words Soundsift uses too, kept beside the output tree.
  return grim::folder_failure_message(full_path, error_text);
}

std::string create_failure_message(std::string_view full_path, std::string_view error_text) {
  return grim::format_text("Couldn't create %s: %s\n", shown(full_path).c_str(), std::string(error_text).c_str());
}

std::string write_failure_message(std::string_view full_path, std::string_view error_text) {
  return grim::format_text("Couldn't write %s: %s\n", shown(full_path).c_str(), std::string(error_text).c_str());
}

std::string mismatch_warning(std::string_view path, const lnk::FileEntry& entry,
                             const refpack::RefpackResult& decoded) {
  // Only a warning: extract_compressed prints it and still writes the file. If an entry stores
  // 0x200 bytes and the decoder stops after 0x1F0, the first two numbers read 0x00000200 and
  // 0x000001F0. The arguments must keep the order of the four lines, as entry and decoder values
  // alternate.
  return grim::format_text(
      "\nWARNING: # of processed bytes mismatch for %s\n"
      "\tCompressed size reported in header:\t\t0x%08X\n"
      "\tActual # of compressed bytes processed:\t\t0x%08X\n"
      "\tUncompressed size reported in header:\t\t0x%08X\n"
      "\tUncompressed size reported in RefPack's header:\t0x%08X\n"
      "Saving it anyway (using size reported in RefPack's header)...\n\n",
      shown(path).c_str(), entry.storedSize, decoded.consumed, entry.unpackedSize, decoded.header_size);
}

std::string damaged_stream_message(std::string_view path, refpack::RefpackStatus status) {
  return grim::format_text("Damaged archive: the RefPack stream of %s is damaged: %s\n",
                           grim::printable(path).c_str(), grim::words::refpack_status(status));
}

std::string fault_message(const lnk::Fault& fault) {
  // The folder-only sentences come first; a code that has one never reaches the switch below.
  if (const char* text = folder_text(fault.code)) return grim::format_text(text, folder_label(fault).c_str());
  switch (fault.code) {
    case lnk::FaultCode::header_too_short:
      return grim::format_text("Damaged archive: the file is too short for its %zu-byte header\n", lnk::kHeaderSize);
    case lnk::FaultCode::not_plain_name:
      return grim::format_text("Refusing to extract \"%s\": it is not a plain file or folder name\n",
                               entry_path(fault).c_str());
    case lnk::FaultCode::too_deep:
      // The faulty entry is itself a folder here, so its path gets the closing slash.
      return grim::format_text("Damaged archive: the folder %s lies more than %u levels deep\n",
                               entry_path(fault, true).c_str(), lnk::kMaxFolderDepth);
    case lnk::FaultCode::data_outside:
      return grim::format_text("Damaged archive: the data of %s reaches past the end of the file\n",
                               entry_path(fault).c_str());
    case lnk::FaultCode::stream_header_cut:
      // A stream too short for its own header is reported in the same words as one the decoder ran
      // out of. The raw path is passed, not entry_path, because damaged_stream_message makes it
      // printable itself.
      return damaged_stream_message(std::string(fault.folder) + std::string(fault.name),
                                    refpack::RefpackStatus::SourceTruncated);
    case lnk::FaultCode::stream_too_large:
      return grim::format_text(
          "Damaged archive: the RefPack header of %s announces %u bytes, more than its unpacked size of %u\n",
          entry_path(fault).c_str(), fault.announced, fault.file.unpackedSize);
    default:
      // A code that neither switch lists ends up as an empty message.
      return "";
  }
}

}  // namespace unbaler
