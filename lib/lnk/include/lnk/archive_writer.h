#pragma once

// Writing VEZODUZA archives: a new archive from a tree of folders and files,
// or an edited copy of an existing archive that keeps every byte it can.
//
// A new archive is laid out in the order Unbaler walks it: the 24-byte header
// (magic, zero word, 12 zero bytes, root folder offset), then for each folder,
// depth first, files before subfolders, its folder record, its file table,
// its subfolder table and the names of its entries, and behind all records
// the data of every file in the same order. Each file is stored as a RefPack
// stream when the encoder makes one that is shorter than the file, else as
// it is (a stream exactly as long as the file would read as a stored entry).
//
// An archive written "like" an original keeps the original's bytes: its
// header, its records, its order of entries and the stored bytes of every file
// whose content is unchanged, each at its offset. What changed is written
// behind the original's end: a changed file's new data (its own file entry is
// updated where it lies), and for a folder whose set of files or subfolders
// changed a new table (and a new folder record where the old one is shared).
// So an unchanged tree gives the original byte for byte, and a one-file edit
// leaves every other entry where it was.
//
// Every name must pass is_plain_name, the tree may nest at most
// kMaxFolderDepth levels, and the archive must stay below 4 GiB (every offset
// is 32-bit); the writer refuses anything else with a PackFault, before it
// writes a byte.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "lnk/archive.h"
#include "lnk/walk.h"
#include "refpack/refpack.h"

namespace lnk {

struct PackFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

struct PackFolder {
  std::string name;  // unused for the root
  std::vector<PackFile> files;
  std::vector<PackFolder> folders;
};

// Makes a RefPack stream of `content` in `stream`; false (or a stream that is
// not shorter than the content) stores the file as it is.
using PackEncoder = std::function<bool(std::span<const std::uint8_t> content, std::vector<std::uint8_t>& stream)>;

enum class PackFaultCode {
  too_deep,          // a folder of the tree lies more than kMaxFolderDepth levels deep
  not_plain_name,    // a name of the tree is not a plain file or folder name
  same_name,         // two entries of one folder of the tree bear one name
  too_large,         // the archive would grow past what 32-bit offsets address
  not_an_archive,    // the original does not start as a VEZODUZA archive
  damaged_original,  // the walk over the original stopped at a fault
  content_unavailable,  // the PackContent of a file (at `path`) failed: its caller knows why
};

// Why an archive is not written.
struct PackFault {
  PackFaultCode code = PackFaultCode::too_large;
  // The path inside the tree ("/"-separated) of the folder (ending in "/")
  // or file the fault concerns; empty when too_large concerns no one file.
  std::string path{};
  // damaged_original: the walk's fault (stream_damaged when a stream's
  // commands fail), with the path of its folder inside the original and the
  // entry's name.
  FaultCode original = FaultCode::none;
  std::string folder{};
  std::string name{};
  std::uint32_t announced = 0;  // stream_too_large: the size the stream header announces
  std::uint32_t unpacked = 0;   // stream_too_large: the entry's unpacked size
  refpack::RefpackStatus status = refpack::RefpackStatus::Complete;  // stream_damaged: the decoder's fault
};

// A new archive of `root`.
bool pack_archive(const PackFolder& root, const PackEncoder& encode, std::vector<std::uint8_t>& archive,
                  PackFault& fault);

// A new archive of `root` laid out ahead of its data, for a writer that
// streams each file behind the records as it reads it: `records` is the
// start of the archive (the header, every folder record, table and name, the
// file entries' data fields still zero), `files` the files in the order their
// data follows the records. Only the names of `root` are used: its files'
// bytes may be empty. The archive pack_archive() makes of the same tree is
// `records` with each file placed by place_file() in turn, its stored bytes
// appended, and the records written over the start at the end.
struct LaidOutFile {
  const PackFile* file = nullptr;
  std::uint32_t slot = 0;  // where its file entry lies in `records`
  std::uint32_t name_offset = 0;
};

struct ArchiveLayout {
  std::vector<std::uint8_t> records;
  std::vector<LaidOutFile> files;
  std::uint64_t end = 0;  // where the next file's data goes
};

bool lay_out_archive(const PackFolder& root, ArchiveLayout& layout, PackFault& fault);

// The bytes a file's content is stored as: the stream `encode` makes in
// `stream` when it is shorter, else the content itself.
std::span<const std::uint8_t> stored_form(std::span<const std::uint8_t> content, const PackEncoder& encode,
                                          std::vector<std::uint8_t>& stream);

// Gives `file` its data at layout.end, `stored` bytes that unpack to
// `unpacked`, and moves the end behind them; false (too_large) when the
// archive would pass what 32-bit offsets address.
bool place_file(ArchiveLayout& layout, const LaidOutFile& file, std::uint64_t stored, std::uint64_t unpacked,
                PackFault& fault);

// `root` written like `original`, which must be an archive that Unbaler
// extracts without an error.
bool pack_archive_like(std::span<const std::uint8_t> original, const PackFolder& root,
                       const PackEncoder& encode, std::vector<std::uint8_t>& archive, PackFault& fault);

// A file's content when the tree holds only its name: `content` is set to
// the file's bytes (in `scratch`, or wherever they are), valid until the
// next call. False ends the pack with content_unavailable.
using PackContent = std::function<bool(const PackFile& file, std::vector<std::uint8_t>& scratch,
                                       std::span<const std::uint8_t>& content)>;

// A word written over the original's part of an archive written like it.
struct WordPatch {
  std::uint32_t offset = 0;
  std::uint32_t value = 0;
};

// An archive written like an original, held without a copy of the original:
// the original's bytes with `patches` written over them in their order, and
// `tail` behind them.
struct LikeArchive {
  std::vector<std::uint8_t> tail;
  std::vector<WordPatch> patches;
};

// As pack_archive_like() above, each file's bytes taken from `content` when
// they are compared with the original's entry and again when they are
// stored, so that only one file is held at a time.
bool pack_archive_like(std::span<const std::uint8_t> original, const PackFolder& root, const PackContent& content,
                       const PackEncoder& encode, LikeArchive& archive, PackFault& fault);

// The whole archive in memory.
void whole_like_archive(std::span<const std::uint8_t> original, const LikeArchive& archive,
                        std::vector<std::uint8_t>& bytes);

// The original's bytes as a LikeArchive has them, piece by piece: the
// patches' bytes sorted once by offset (of several at one offset the last
// written stays), and applied to each piece of the original in turn.
class PatchedOriginal {
 public:
  explicit PatchedOriginal(const std::vector<WordPatch>& patches);
  // Writes the patches over `piece`, the original's bytes from `offset`;
  // pieces come in order, each behind the one before.
  void apply(std::uint64_t offset, std::span<std::uint8_t> piece);

 private:
  std::vector<std::pair<std::uint32_t, std::uint8_t>> bytes_;
  std::size_t next_ = 0;
};

// Why an entry's bytes do not unpack.
struct UnpackFault {
  // data_outside, stream_header_cut, stream_too_large or stream_damaged.
  FaultCode code = FaultCode::none;
  std::uint32_t announced = 0;  // stream_too_large: the size the stream header announces
  refpack::RefpackStatus status = refpack::RefpackStatus::Complete;  // stream_damaged: the decoder's fault
};

// The bytes Unbaler writes for a file entry of `archive`: the stored bytes, or
// the decoded stream cut to its header's size. False, with the fault, when
// it would refuse the entry.
bool unpack_entry(const ArchiveView& archive, const FileEntry& entry, std::vector<std::uint8_t>& content,
                  UnpackFault& fault);

// The same for stored bytes already found: `stored` as they lie in the
// archive and the unpacked size the entry declares.
bool unpack_stored(std::span<const std::uint8_t> stored, std::uint32_t unpacked_size,
                   std::vector<std::uint8_t>& content, UnpackFault& fault);

}  // namespace lnk
