#include "unbaler/messages.h"

#include "bytes/text.h"

namespace unbaler {
namespace {

// How a folder is named in messages: its path inside the archive, or "the root folder".
std::string folder_label(const lnk::Fault& fault) {
  if (fault.folder.empty()) return "the root folder";
  return grim::printable(fault.folder);
}

// The path inside the archive of the entry the fault concerns (a subfolder's
// with its "/" when `as_folder`).
std::string entry_path(const lnk::Fault& fault, bool as_folder = false) {
  std::string path(fault.folder);
  path += fault.name;
  if (as_folder) path += '/';
  return grim::printable(path);
}

// The texts that name only the folder a fault concerns or lies in; null for the others.
const char* folder_text(lnk::FaultCode code) {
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

// What the decoder found wrong with a stream's commands.
const char* stream_status_words(refpack::RefpackStatus status) {
  switch (status) {
    case refpack::RefpackStatus::Complete:
      return "";
    case refpack::RefpackStatus::SourceTruncated:
      return "it runs past its stored bytes without a stop command";
    case refpack::RefpackStatus::OutputOverflow:
      return "it would write past the end of the entry";
    case refpack::RefpackStatus::DistanceTooFar:
      return "it copies from before the start of the entry";
  }
  return "";
}

}  // namespace

std::string damaged_stream_message(std::string_view path, refpack::RefpackStatus status) {
  return grim::format_text("Damaged archive: the RefPack stream of %s is damaged: %s\n",
                           grim::printable(path).c_str(), stream_status_words(status));
}

std::string fault_message(const lnk::Fault& fault) {
  if (const char* text = folder_text(fault.code)) return grim::format_text(text, folder_label(fault).c_str());
  switch (fault.code) {
    case lnk::FaultCode::header_too_short:
      return grim::format_text("Damaged archive: the file is too short for its %zu-byte header\n", lnk::kHeaderSize);
    case lnk::FaultCode::not_plain_name:
      return grim::format_text("Refusing to extract \"%s\": it is not a plain file or folder name\n",
                               entry_path(fault).c_str());
    case lnk::FaultCode::too_deep:
      return grim::format_text("Damaged archive: the folder %s lies more than %u levels deep\n",
                               entry_path(fault, true).c_str(), lnk::kMaxFolderDepth);
    case lnk::FaultCode::data_outside:
      return grim::format_text("Damaged archive: the data of %s reaches past the end of the file\n",
                               entry_path(fault).c_str());
    case lnk::FaultCode::stream_header_cut:
      return damaged_stream_message(std::string(fault.folder) + std::string(fault.name),
                                    refpack::RefpackStatus::SourceTruncated);
    case lnk::FaultCode::stream_too_large:
      return grim::format_text(
          "Damaged archive: the RefPack header of %s announces %u bytes, more than its unpacked size of %u\n",
          entry_path(fault).c_str(), fault.announced, fault.file.unpackedSize);
    default:
      return "";
  }
}

}  // namespace unbaler
