/*
 * Turns the fault records of archive reading, unpacking, RefPack encoding and packing into English
 * message text; it only builds strings and keeps no state. Each public function switches on its
 * fault's code and fills in the sizes, limits or names that the record carries. Wording needed in
 * more than one place sits in the small helpers at the top, so a listing and a pack describe the
 * same damage alike. pack_fault_text hands a damaged original on to original_text, which names the
 * folder or entry, where archive_fault_text says "it".
 */
#include "grimkit/archive_texts.h"

#include "bytes/text.h"
#include "refpack/refpack.h"
#include "refpack/refpack_encode.h"
#include "words/format_words.h"

namespace grimkit {
namespace {

// What is wrong with a folder's record, as "the folder X " or "it " reads it
// before; null for the faults of an entry.
const char* folder_fault_words(lnk::FaultCode code) {
  // Each phrase starts with its verb, because the callers put the subject in front; a new one must
  // read well after both "it " and "the root folder ".
  switch (code) {
    case lnk::FaultCode::ancestor:
      return "leads back to one of its own ancestors";
    case lnk::FaultCode::reused:
      return "reuses the folder record of another folder";
    case lnk::FaultCode::file_table_outside:
      return "has a file table that reaches past the end of the file";
    case lnk::FaultCode::subfolder_table_outside:
      return "has a subfolder table that reaches past the end of the file";
    case lnk::FaultCode::too_many_entries:
      return "has tables that hold more entries than the file has room for";
    // Null sends the caller on to its own switch, so a code added above no longer reaches the
    // cases there.
    default:
      return nullptr;
  }
}

// Bare of any "damaged archive: ", since one caller adds it and the other has it added by
// pack_fault_text.
std::string header_text() {
  return grim::format_text("the file is too short for its %zu-byte header", lnk::kHeaderSize);
}

std::string stream_text(refpack::RefpackStatus status) {
  return std::string("its RefPack stream is damaged: ") + grim::words::refpack_status(status);
}

// The walk's fault in an original that pack --like reads, behind "damaged archive: ".
std::string original_text(const lnk::PackFault& fault) {
  const std::string folder = grim::printable(fault.folder);
  // No separator is put in between, so fault.folder has to bring its own: "a/" and "b" give "a/b".
  const std::string entry = folder + grim::printable(fault.name);
  // The root has an empty path and would leave a gap in the sentence. This label already has its
  // article, so the return below adds "the folder " only for a named folder.
  const std::string label = fault.folder.empty() ? "the root folder" : folder;
  if (const char* words = folder_fault_words(fault.original))
    return (fault.folder.empty() ? label : "the folder " + label) + " " + words;
  switch (fault.original) {
    case lnk::FaultCode::header_too_short:
      return header_text();
    case lnk::FaultCode::record_outside:
      return grim::format_text("the folder record of %s lies outside the file", label.c_str());
    case lnk::FaultCode::name_outside:
      return grim::format_text("an entry name in %s lies outside the file or has no terminating zero", label.c_str());
    case lnk::FaultCode::not_plain_name:
      return grim::format_text("\"%s\": it is not a plain file or folder name", entry.c_str());
    case lnk::FaultCode::too_deep:
      return grim::format_text("the folder %s/ lies more than %u levels deep", entry.c_str(), lnk::kMaxFolderDepth);
    case lnk::FaultCode::data_outside:
      return grim::format_text("the data of %s reaches past the end of the file", entry.c_str());
    // A cut header is worded as a truncated source; fault.status is read only for stream_damaged.
    case lnk::FaultCode::stream_header_cut:
      return grim::format_text("the RefPack stream of %s is damaged: %s", entry.c_str(),
                               grim::words::refpack_status(refpack::RefpackStatus::SourceTruncated));
    case lnk::FaultCode::stream_too_large:
      return grim::format_text(
          "the RefPack stream of %s is damaged: its header announces %u bytes, more than its unpacked size of %u",
          entry.c_str(), fault.announced, fault.unpacked);
    case lnk::FaultCode::stream_damaged:
      return grim::format_text("the RefPack stream of %s is damaged: %s", entry.c_str(),
                               grim::words::refpack_status(fault.status));
    // The folder codes have returned above; any other code not listed leaves nothing after
    // "damaged archive: ".
    default:
      return "";
  }
}

}  // namespace

std::string archive_fault_text(const lnk::Fault& fault) {
  // Folder faults go first, as the switch below has no case for them and would return an empty
  // text.
  if (const char* words = folder_fault_words(fault.code)) return std::string("it ") + words;
  switch (fault.code) {
    case lnk::FaultCode::header_too_short:
      return "damaged archive: " + header_text();
    case lnk::FaultCode::record_outside:
      return "its folder record lies outside the file";
    case lnk::FaultCode::name_outside:
      return "its name lies outside the file or has no terminating zero";
    case lnk::FaultCode::not_plain_name:
      return "its name is not a plain file or folder name";
    case lnk::FaultCode::too_deep:
      return grim::format_text("it lies more than %u levels deep", lnk::kMaxFolderDepth);
    case lnk::FaultCode::data_outside:
      return "its data reaches past the end of the file";
    case lnk::FaultCode::stream_header_cut:
      return stream_text(refpack::RefpackStatus::SourceTruncated);
    case lnk::FaultCode::stream_too_large:
      return grim::format_text("its RefPack header announces %u bytes, more than its unpacked size of %u",
                               fault.announced, fault.file.unpackedSize);
    default:
      return "";
  }
}

std::string unpack_fault_text(const lnk::UnpackFault& fault, std::uint32_t unpacked_size) {
  // The size comes from the caller and serves this case alone: 500 announced for an entry of 400
  // reads "announces 500 bytes, more than its unpacked size of 400".
  if (fault.code == lnk::FaultCode::stream_too_large)
    return grim::format_text(
        "its RefPack stream is damaged: its header announces %u bytes, more than its unpacked size of %u",
        fault.announced, unpacked_size);
  // Any code other than stream_damaged is reported as a truncated source, without a look at
  // fault.status.
  return stream_text(fault.code == lnk::FaultCode::stream_damaged ? fault.status
                                                                  : refpack::RefpackStatus::SourceTruncated);
}

std::string encode_fault_text(const refpack::RefpackEncodeFault& fault) {
  switch (fault.code) {
    case refpack::RefpackEncodeCode::none:
      return "";
    case refpack::RefpackEncodeCode::bad_level:
      return grim::format_text("the RefPack level must be %d to %d", refpack::kRefpackFastestLevel,
                               refpack::kRefpackSmallestLevel);
    case refpack::RefpackEncodeCode::too_large:
      // The cast makes the argument match %llu whatever integer type the size has.
      return grim::format_text("%llu bytes are more than a RefPack stream holds (%u)",
                               static_cast<unsigned long long>(fault.size), refpack::kRefpackMaxSize);
  }
  // Reached only by a value outside the cases above; with no default, compilers can warn when a
  // new enumerator is left out.
  return "";
}

std::string pack_fault_text(const lnk::PackFault& fault) {
  const std::string shown = grim::printable(fault.path);
  switch (fault.code) {
    case lnk::PackFaultCode::too_deep:
      return grim::format_text("the folder %s lies more than %u levels deep", shown.c_str(), lnk::kMaxFolderDepth);
    case lnk::PackFaultCode::not_plain_name:
      return "\"" + shown + "\": it is not a plain file or folder name";
    case lnk::PackFaultCode::same_name:
      return "\"" + shown + "\": two entries of one folder bear that name";
    case lnk::PackFaultCode::too_large: {
      const std::string text = "the archive would grow past 4 GiB, the most that its 32-bit offsets can address";
      // An empty path means that no single entry is to blame, so the text stands without a quoted
      // name.
      return fault.path.empty() ? text : "\"" + shown + "\": " + text;
    }
    case lnk::PackFaultCode::not_an_archive:
      return "it is not a VEZODUZA archive";
    case lnk::PackFaultCode::damaged_original:
      // Here fault.original, not fault.code, tells what is wrong, and the place comes from
      // fault.folder and fault.name instead of fault.path.
      return "damaged archive: " + original_text(fault);
    case lnk::PackFaultCode::content_unavailable:  // pack reports the read's own failure instead
      return "\"" + shown + "\": it could not be read";
  }
  return "";
}

}  // namespace grimkit
