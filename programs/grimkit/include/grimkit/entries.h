#pragma once

// What a file holds, entry by entry, as the list and extract commands both
// see it. The archive and bank readers are Unbaler's and Soundsift's own
// (their checks, names, order and bounds); a damaged entry is kept in the
// list with its message, so one bad entry never hides the rest.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "sdt/bank_walker.h"
#include "sdt/bank_writer.h"

namespace grimkit {

enum class FileKind { texture, archive, bank, unknown };

// By content, never by name: "SHPS" starts a texture; an archive passes
// Unbaler's archive check; a bank passes Soundsift's bank check.
FileKind detect_kind(std::span<const std::uint8_t> file);
// The message for a FILE whose kind is unknown.
inline constexpr const char* kUnknownKindText = "not a texture, archive or sound bank";

// "texture", "archive", "bank" or "unknown".
const char* kind_name(FileKind kind);

struct ArchiveEntry {
  std::string path;        // inside the archive, "/"-separated; folders end in "/"
  bool folder = false;
  std::uint32_t size = 0;  // the bytes the file holds once unpacked
  std::uint32_t stored = 0;
  bool refpack = false;
  // The unpacked size the file entry declares. Unbaler gives a RefPack entry
  // the size its stream header announces (`size`), which may be smaller.
  std::uint32_t declared_size = 0;
  std::span<const std::uint8_t> data;  // the stored bytes (empty for folders)
  std::string error;       // not empty: damaged entry (the message); the others still list
};

// Every entry, depth first, the files of a folder before its subfolders, as
// lnk::walk_archive (Unbaler's walk) finds and names them: plain names only,
// at most lnk::kMaxFolderDepth levels, each folder record with entries walked
// once, and no more entries than the image has room for. A damaged entry
// (its name, its data, its stream header) is listed with its error; a
// damaged folder is listed with its error and nothing below it. An entry
// whose name cannot be read is named after its place: "maps/(file 2)". False, with
// the message in `error`, when the archive itself (its header or root
// record) is damaged; `entries` then holds nothing. The entries' data
// point into `image`, which must outlive them. `now_and_then`, when given,
// is called after every kListedBetweenCalls entries (a caller holding a
// mapped image lets go of the pages read so far there).
inline constexpr std::size_t kListedBetweenCalls = 256;
bool list_archive(std::span<const std::uint8_t> image, std::vector<ArchiveEntry>& entries,
                  std::string& error, const std::function<void()>& now_and_then = {});

// The entry's unpacked bytes: the stored bytes as they are, or the RefPack
// stream decoded into a buffer of Unbaler's bound, `size` bytes long (the
// part a short stream leaves unwritten is zero). False with the message for a
// folder, a damaged entry or a damaged stream.
bool unpack_archive_entry(const ArchiveEntry& entry, std::vector<std::uint8_t>& bytes,
                          std::string& error);

struct BankEntry {
  std::string name;        // as Soundsift cuts it (its base name), bytes unchanged
  std::string file_name;   // name + ".vag"/".mp2", as Soundsift names the file
  bool vag = false;        // else mp2
  std::uint32_t rate = 0;
  std::span<const std::uint8_t> data;  // the entry's sound data (empty when damaged)
  sdt::SdtEntryHeader header;
  std::string error;       // not empty: damaged entry (the message); the others still list
};

// Every entry of the bank, in table order, with the layout of the bank. An
// entry whose header or data lies outside the bank, or whose format is
// unknown, is listed with its error; one whose header cannot be read is
// named after its place, "(entry 2)". False, with the message in `error`,
// when the bank fails Soundsift's check or its offset table or header table
// lies outside it; `entries` then holds nothing. The entries' data point
// into `bank`, which must outlive them.
bool list_bank(std::span<const std::uint8_t> bank, sdt::BankLayout& layout,
               std::vector<BankEntry>& entries, std::string& error);

// The bank walked for packing, where a damaged entry ends it: false with the
// text of the first fault in table order ("the header of entry 3 reaches
// past the end of the file", ...).
bool walk_bank_to_pack(std::span<const std::uint8_t> bank, sdt::BankWalk& walk, std::string& error);

// The texts of a walk's fault and of a failed rebuild of the bank `walk`
// walked, as pack gives them.
std::string packing_fault_text(const sdt::WalkFault& fault, const sdt::BankWalk& walk);
std::string rebuild_fault_text(const sdt::RebuildFault& fault, const sdt::BankWalk& walk);

}  // namespace grimkit
