#include "lnk/archive_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "bytes/byte_fields.h"
#include "lnk/names.h"
#include "lnk/walk.h"
#include "refpack/refpack.h"

namespace lnk {
namespace {

constexpr std::uint64_t kLargestArchive = std::numeric_limits<std::uint32_t>::max();

// The archive being written: it only grows at its end, and records reserved
// first are filled in later. An archive written like an original starts as
// the original (`base_size` bytes that are never copied): what it adds is
// held behind them, and a word written over the original's part is kept as a
// patch, in the order of writing.
class Image {
 public:
  explicit Image(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  Image(std::vector<std::uint8_t>& tail, std::uint64_t base_size, std::vector<WordPatch>& patches)
      : bytes_(tail), base_size_(base_size), patches_(&patches) {}

  std::uint32_t end() const { return static_cast<std::uint32_t>(base_size_ + bytes_.size()); }
  // False once the image would pass what a 32-bit offset can reach.
  bool reserve(std::size_t length, std::uint32_t& offset) {
    if (length > kLargestArchive - end()) return false;
    offset = end();
    bytes_.resize(bytes_.size() + length);
    return true;
  }
  bool append(std::span<const std::uint8_t> data, std::uint32_t& offset) {
    if (!reserve(data.size(), offset)) return false;
    if (!data.empty()) std::memcpy(at(offset), data.data(), data.size());
    return true;
  }
  bool append_name(std::string_view name, std::uint32_t& offset) {
    if (!reserve(name.size() + 1, offset)) return false;
    std::memcpy(at(offset), name.data(), name.size());  // the zero is there
    return true;
  }
  void put_u32(std::uint32_t offset, std::uint32_t value) {
    // A record of the original lies wholly inside it (the walk checked that).
    if (offset < base_size_)
      patches_->push_back({offset, value});
    else
      grim::store_le32(bytes_, offset - base_size_, value);
  }
  void put_folder(std::uint32_t offset, const FolderRecord& folder) {
    put_u32(offset, folder.fileTableOffset);
    put_u32(offset + 4, folder.subfolderTableOffset);
    put_u32(offset + 8, folder.fileCount);
    put_u32(offset + 12, folder.subfolderCount);
  }
  void put_file(std::uint32_t offset, const FileEntry& entry) {
    put_u32(offset, entry.nameOffset);
    put_u32(offset + 4, entry.dataOffset);
    put_u32(offset + 8, entry.storedSize);
    put_u32(offset + 12, entry.unpackedSize);
  }
  void put_subfolder(std::uint32_t offset, const SubfolderEntry& entry) {
    put_u32(offset, entry.nameOffset);
    put_u32(offset + 4, entry.folderOffset);
  }

 private:
  std::uint8_t* at(std::uint32_t offset) { return bytes_.data() + (offset - base_size_); }

  std::vector<std::uint8_t>& bytes_;
  std::uint64_t base_size_ = 0;
  std::vector<WordPatch>* patches_ = nullptr;
};

// --- the tree to write

// Every byte the files of `folder` hold, an upper bound of the stored data.
std::uint64_t content_size(const PackFolder& folder) {
  std::uint64_t size = 0;
  for (const auto& file : folder.files) size += file.bytes.size();
  for (const auto& sub : folder.folders) size += content_size(sub);
  return size;
}

bool refuse(PackFault& fault, PackFaultCode code, std::string path) {
  fault = {.code = code, .path = std::move(path)};
  return false;
}

bool check_folder(const PackFolder& folder, const std::string& path, unsigned depth, PackFault& fault) {
  if (depth > kMaxFolderDepth) return refuse(fault, PackFaultCode::too_deep, path);
  std::set<std::string_view> names;
  auto check_name = [&](const std::string& name) {
    if (!is_plain_name(name)) return refuse(fault, PackFaultCode::not_plain_name, path + name);
    if (!names.insert(name).second) return refuse(fault, PackFaultCode::same_name, path + name);
    return true;
  };
  for (const auto& file : folder.files) {
    if (!check_name(file.name)) return false;
    if (file.bytes.size() > kLargestArchive) return refuse(fault, PackFaultCode::too_large, path + file.name);
  }
  for (const auto& sub : folder.folders) {
    if (!check_name(sub.name)) return false;
    if (!check_folder(sub, path + sub.name + "/", depth + 1, fault)) return false;
  }
  return true;
}

// Stores one file's content behind the image's end, as a RefPack stream when
// that is shorter, and gives the entry's data fields.
bool store_content(Image& image, const PackEncoder& encode, std::span<const std::uint8_t> content,
                   FileEntry& entry) {
  std::vector<std::uint8_t> stream;
  const std::span<const std::uint8_t> stored = stored_form(content, encode, stream);
  if (!image.append(stored, entry.dataOffset)) return false;
  entry.storedSize = static_cast<std::uint32_t>(stored.size());
  entry.unpackedSize = static_cast<std::uint32_t>(content.size());
  return true;
}

// Lays out `folder` and everything below it behind the image's end (records,
// tables and names; the files go to `pending`) and gives its record's offset.
bool lay_out_folder(Image& image, const PackFolder& folder, std::vector<LaidOutFile>& pending,
                    std::uint32_t& record_offset) {
  FolderRecord record;
  record.fileCount = static_cast<std::uint32_t>(folder.files.size());
  record.subfolderCount = static_cast<std::uint32_t>(folder.folders.size());
  if (!image.reserve(kFolderRecordSize, record_offset) ||
      !image.reserve(kFileEntrySize * folder.files.size(), record.fileTableOffset) ||
      !image.reserve(kSubfolderEntrySize * folder.folders.size(), record.subfolderTableOffset))
    return false;
  image.put_folder(record_offset, record);
  for (std::size_t i = 0; i < folder.files.size(); ++i) {
    std::uint32_t name = 0;
    if (!image.append_name(folder.files[i].name, name)) return false;
    pending.push_back({&folder.files[i], static_cast<std::uint32_t>(record.fileTableOffset + kFileEntrySize * i), name});
  }
  std::vector<std::uint32_t> names(folder.folders.size());
  for (std::size_t i = 0; i < folder.folders.size(); ++i)
    if (!image.append_name(folder.folders[i].name, names[i])) return false;
  for (std::size_t i = 0; i < folder.folders.size(); ++i) {
    std::uint32_t sub = 0;
    if (!lay_out_folder(image, folder.folders[i], pending, sub)) return false;
    image.put_subfolder(static_cast<std::uint32_t>(record.subfolderTableOffset + kSubfolderEntrySize * i),
                        {names[i], sub});
  }
  return true;
}

// Stores each laid-out file by `store` (which fills its entry's data
// fields) and writes its entry.
bool write_pending(Image& image, const std::vector<LaidOutFile>& pending,
                   const std::function<bool(const PackFile& file, FileEntry& entry)>& store) {
  for (const auto& file : pending) {
    FileEntry entry;
    entry.nameOffset = file.name_offset;
    if (!store(*file.file, entry)) return false;
    image.put_file(file.slot, entry);
  }
  return true;
}

// --- the original archive

struct OldFile {
  std::string_view name;
  std::uint32_t slot = 0;  // where its FileEntry lies
  FileEntry entry;
  // What it unpacks to is the content of the tree's file of its name, in the
  // tree's folder of its folder's path (false when there is none).
  bool unchanged = false;
};

struct OldFolder {
  std::string_view name;
  std::uint32_t record_offset = 0;
  std::uint32_t slot = 0;  // where the SubfolderEntry naming it lies (0 for the root)
  FolderRecord record;
  std::vector<OldFile> files;
  std::vector<OldFolder> folders;
};

// The fault of a damaged original, its places copied out of the walk.
PackFault damaged_original(FaultCode code, std::string_view folder, std::string_view name) {
  return {.code = PackFaultCode::damaged_original, .original = code, .folder = std::string(folder),
          .name = std::string(name)};
}

// The entries of one folder of the tree by name.
class TreeFolder {
 public:
  explicit TreeFolder(const PackFolder& folder) {
    for (const auto& file : folder.files) files_.emplace(file.name, &file);
    for (const auto& sub : folder.folders) folders_.emplace(sub.name, &sub);
  }
  const PackFile* file(std::string_view name) const { return find(files_, name); }
  const PackFolder* folder(std::string_view name) const { return find(folders_, name); }

 private:
  template <typename Entry>
  static const Entry* find(const std::unordered_map<std::string_view, const Entry*>& entries, std::string_view name) {
    const auto found = entries.find(name);
    return found == entries.end() ? nullptr : found->second;
  }

  std::unordered_map<std::string_view, const PackFile*> files_;
  std::unordered_map<std::string_view, const PackFolder*> folders_;
};

// What an entry's stored bytes unpack to: `stored` itself for an entry stored
// as it is, else the stream decoded into `scratch`.
bool unpacked_bytes(std::span<const std::uint8_t> stored, std::uint32_t unpacked_size,
                    std::vector<std::uint8_t>& scratch, std::span<const std::uint8_t>& content, UnpackFault& fault) {
  if (stored.size() == unpacked_size) {
    content = stored;
    return true;
  }
  std::uint32_t header_size = 0;
  fault = {.code = check_stream(stored, unpacked_size, header_size), .announced = header_size};
  if (fault.code != FaultCode::none) return false;
  // Every byte up to the header's size is written below, by the stream or as
  // zero; those behind it are cut off, so the buffer needs no clearing.
  scratch.resize(decode_buffer_size(unpacked_size, header_size, static_cast<std::uint32_t>(stored.size())));
  const refpack::RefpackResult decoded = refpack::refpack_decode(stored, scratch);
  if (decoded.status != refpack::RefpackStatus::Complete) {
    fault = {.code = FaultCode::stream_damaged, .status = decoded.status};
    return false;
  }
  // Bytes the stream did not produce stay zero, as in Unbaler's files.
  if (decoded.produced < header_size)
    std::memset(scratch.data() + decoded.produced, 0, header_size - decoded.produced);
  scratch.resize(header_size);
  content = scratch;
  return true;
}

// Reads the original's tree with the walk Unbaler extracts with, so that an
// archive it would refuse is refused here too, with the same reason. Every
// compressed entry is decoded once, to check its stream to its end, and what
// each entry unpacks to is compared there and then with the tree's file of
// its path, so that no decoded content is kept beyond the entry at hand.
class OriginalReader final : public ArchiveVisitor {
 public:
  OriginalReader(std::span<const std::uint8_t> image, const PackFolder& tree, const PackContent& content)
      : view_(image), image_(image), tree_(tree), content_(content) {}

  const ArchiveView& view() const { return view_; }

  bool read(OldFolder& root, PackFault& fault) {
    open_.clear();
    open_.push_back(&root);
    trees_.clear();
    if (walk_archive(image_, *this)) return true;
    fault = fault_;
    return false;
  }

  // How many folder entries (and the header, for the root) name a record.
  unsigned references(std::uint32_t record_offset) const {
    const auto found = references_.find(record_offset);
    return found == references_.end() ? 0 : found->second;
  }
  unsigned slot_uses(std::uint32_t slot) const {
    const auto found = slot_uses_.find(slot);
    return found == slot_uses_.end() ? 0 : found->second;
  }

  bool enter_folder(const FolderStep& folder) override {
    ++references_[folder.recordOffset];
    OldFolder* parent = open_.back();
    if (folder.depth == 0) {
      parent->record_offset = folder.recordOffset;
      trees_.push_back(&tree_);
      return true;
    }
    const TreeFolder* tree = index_of(trees_.back());
    trees_.push_back(tree == nullptr ? nullptr : tree->folder(folder.name));
    OldFolder sub;
    sub.name = folder.name;
    sub.record_offset = folder.recordOffset;
    sub.slot = static_cast<std::uint32_t>(folder.slot);
    ++slot_uses_[sub.slot];
    parent->folders.push_back(std::move(sub));
    open_.push_back(&parent->folders.back());
    return true;
  }
  bool leave_folder(const FolderStep& folder, const FolderRecord* record) override {
    if (record != nullptr) open_.back()->record = *record;
    if (folder.depth != 0) open_.pop_back();
    trees_.pop_back();
    return true;
  }
  bool file(const FileStep& file) override {
    // The walk has checked the stream's header: only its commands can fail here.
    UnpackFault unpacked;
    std::span<const std::uint8_t> content;
    if (!unpacked_bytes(file.stored, file.entry.unpackedSize, scratch_, content, unpacked)) {
      fault_ = damaged_original(FaultCode::stream_damaged, file.path.substr(0, file.path.size() - file.name.size()),
                                file.name);
      fault_.status = unpacked.status;
      return false;
    }
    const auto slot = static_cast<std::uint32_t>(file.slot);
    ++slot_uses_[slot];
    const TreeFolder* tree = index_of(trees_.back());
    const PackFile* now = tree == nullptr ? nullptr : tree->file(file.name);
    std::span<const std::uint8_t> now_content;
    if (now != nullptr && !content_(*now, tree_scratch_, now_content)) {
      fault_ = {.code = PackFaultCode::content_unavailable, .path = std::string(file.path)};
      return false;
    }
    const bool unchanged = now != nullptr && std::ranges::equal(content, now_content);
    open_.back()->files.push_back({file.name, slot, file.entry, unchanged});
    return true;
  }
  bool fault(const Fault& fault) override {
    fault_ = damaged_original(fault.code, fault.folder, fault.name);
    fault_.announced = fault.announced;
    fault_.unpacked = fault.file.unpackedSize;
    return false;
  }

 private:
  // The entries of `folder` by name, made the first time it is asked for: an
  // original may reach one path many times (shared records, repeated names).
  const TreeFolder* index_of(const PackFolder* folder) {
    if (folder == nullptr) return nullptr;
    return &indexes_.try_emplace(folder, *folder).first->second;
  }

  ArchiveView view_;
  std::span<const std::uint8_t> image_;
  const PackFolder& tree_;
  const PackContent& content_;
  std::vector<std::uint8_t> tree_scratch_;  // the tree's file at hand
  // The folders being read, the root first. A parent's list of subfolders
  // grows only behind the one being read, which its own children never move.
  std::vector<OldFolder*> open_;
  // The tree's folder at the path of each of them (null: none there).
  std::vector<const PackFolder*> trees_;
  std::unordered_map<const PackFolder*, TreeFolder> indexes_;
  std::unordered_map<std::uint32_t, unsigned> references_;
  std::unordered_map<std::uint32_t, unsigned> slot_uses_;
  std::vector<std::uint8_t> scratch_;  // the stream at hand, decoded
  PackFault fault_;
};

// --- writing like the original

bool same_record(const FolderRecord& a, const FolderRecord& b) {
  return a.fileTableOffset == b.fileTableOffset && a.subfolderTableOffset == b.subfolderTableOffset &&
         a.fileCount == b.fileCount && a.subfolderCount == b.subfolderCount;
}

class LikeWriter {
 public:
  LikeWriter(const OriginalReader& original, Image& image, const PackContent& content, const PackEncoder& encode)
      : original_(original), image_(image), content_(content), encode_(encode) {}

  // Brings the original folder `old` to `now`; `record_offset` is where its
  // record ends up (a new place when the old record had to stay as it was).
  bool update(const OldFolder& old, const PackFolder& now, const std::string& path, std::uint32_t& record_offset,
              PackFault& fault) {
    record_offset = old.record_offset;
    FolderRecord record = old.record;
    if (!update_files(old, now, path, record, fault)) return false;
    if (!update_folders(old, now, path, record, fault)) return false;
    if (same_record(record, old.record)) return true;
    // A record that holds entries is reached from one place only; an empty
    // one may be shared by several folders and is then left to the others.
    const bool shared = old.record.fileCount == 0 && old.record.subfolderCount == 0 &&
                        original_.references(old.record_offset) > 1;
    if (shared && !image_.reserve(kFolderRecordSize, record_offset)) return too_large(fault);
    image_.put_folder(record_offset, record);
    return true;
  }

 private:
  static bool too_large(PackFault& fault) { return refuse(fault, PackFaultCode::too_large, ""); }

  // Stores the tree's `file` (at `path`) behind the image's end.
  bool store_file(const PackFile& file, const std::string& path, FileEntry& entry, PackFault& fault) {
    std::span<const std::uint8_t> bytes;
    if (!content_(file, scratch_, bytes)) return refuse(fault, PackFaultCode::content_unavailable, path);
    return store_content(image_, encode_, bytes, entry) || too_large(fault);
  }

  // A subfolder the original lacks, whole, behind the image's end. Its
  // files' bytes come from `content_` as every other file's do: the tree may
  // be read by its names only, so PackFile::bytes is not theirs. (A file that
  // cannot be read is named by the new folder's `path`; the program names the
  // file it failed on.)
  bool append_folder(const PackFolder& folder, const std::string& path, std::uint32_t& record_offset,
                     PackFault& fault) {
    std::vector<LaidOutFile> pending;
    if (!lay_out_folder(image_, folder, pending, record_offset)) return too_large(fault);
    return write_pending(image_, pending,
                         [&](const PackFile& file, FileEntry& entry) { return store_file(file, path, entry, fault); });
  }

  bool update_files(const OldFolder& old, const PackFolder& now, const std::string& path, FolderRecord& record,
                    PackFault& fault) {
    std::map<std::string_view, const PackFile*> wanted;
    for (const auto& file : now.files) wanted[file.name] = &file;
    // Of several entries with one name, the last is the one extraction leaves.
    std::map<std::string_view, std::size_t> last;
    for (std::size_t i = 0; i < old.files.size(); ++i) last[old.files[i].name] = i;

    bool new_table = false;
    for (const auto& [name, index] : last) new_table = new_table || wanted.count(name) == 0;
    for (const auto& [name, file] : wanted) new_table = new_table || last.count(name) == 0;

    std::vector<FileEntry> table;
    for (std::size_t i = 0; i < old.files.size(); ++i) {
      const OldFile& file = old.files[i];
      const auto match = wanted.find(file.name);
      if (match == wanted.end()) continue;  // removed
      FileEntry entry = file.entry;
      if (last[file.name] == i) {
        if (!file.unchanged) {
          if (!store_file(*match->second, path + std::string(file.name), entry, fault)) return false;
          if (original_.slot_uses(file.slot) == 1 && !new_table)
            image_.put_file(file.slot, entry);
          else
            new_table = true;
        }
      }
      table.push_back(entry);
    }
    if (!new_table) return true;
    for (const auto& file : now.files) {
      if (last.count(file.name) != 0) continue;
      FileEntry entry;
      if (!image_.append_name(file.name, entry.nameOffset)) return too_large(fault);
      if (!store_file(file, path + file.name, entry, fault)) return false;
      table.push_back(entry);
    }
    if (!image_.reserve(kFileEntrySize * table.size(), record.fileTableOffset)) return too_large(fault);
    for (std::size_t i = 0; i < table.size(); ++i)
      image_.put_file(static_cast<std::uint32_t>(record.fileTableOffset + kFileEntrySize * i), table[i]);
    record.fileCount = static_cast<std::uint32_t>(table.size());
    return true;
  }

  bool update_folders(const OldFolder& old, const PackFolder& now, const std::string& path, FolderRecord& record,
                      PackFault& fault) {
    std::map<std::string_view, const PackFolder*> wanted;
    for (const auto& folder : now.folders) wanted[folder.name] = &folder;
    std::map<std::string_view, std::size_t> last;
    for (std::size_t i = 0; i < old.folders.size(); ++i) last[old.folders[i].name] = i;

    bool new_table = false;
    for (const auto& [name, index] : last) new_table = new_table || wanted.count(name) == 0;
    for (const auto& [name, folder] : wanted) new_table = new_table || last.count(name) == 0;

    std::vector<SubfolderEntry> table;
    for (std::size_t i = 0; i < old.folders.size(); ++i) {
      const OldFolder& folder = old.folders[i];
      const auto match = wanted.find(folder.name);
      if (match == wanted.end()) continue;
      SubfolderEntry entry;
      entry.nameOffset = read_u32(folder.slot);
      entry.folderOffset = folder.record_offset;
      if (last[folder.name] == i) {
        std::uint32_t moved = 0;
        if (!update(folder, *match->second, path + std::string(folder.name) + "/", moved, fault)) return false;
        if (moved != folder.record_offset) {
          entry.folderOffset = moved;
          if (original_.slot_uses(folder.slot) == 1 && !new_table)
            image_.put_subfolder(folder.slot, entry);
          else
            new_table = true;
        }
      }
      table.push_back(entry);
    }
    if (!new_table) return true;
    for (const auto& folder : now.folders) {
      if (last.count(folder.name) != 0) continue;
      SubfolderEntry entry;
      if (!image_.append_name(folder.name, entry.nameOffset)) return too_large(fault);
      if (!append_folder(folder, path + folder.name + "/", entry.folderOffset, fault)) return false;
      table.push_back(entry);
    }
    if (!image_.reserve(kSubfolderEntrySize * table.size(), record.subfolderTableOffset)) return too_large(fault);
    for (std::size_t i = 0; i < table.size(); ++i)
      image_.put_subfolder(static_cast<std::uint32_t>(record.subfolderTableOffset + kSubfolderEntrySize * i),
                           table[i]);
    record.subfolderCount = static_cast<std::uint32_t>(table.size());
    return true;
  }

  std::uint32_t read_u32(std::uint32_t offset) const {
    std::uint32_t value = 0;
    original_.view().u32(offset, value);
    return value;
  }

  const OriginalReader& original_;
  Image& image_;
  const PackContent& content_;
  const PackEncoder& encode_;
  std::vector<std::uint8_t> scratch_;  // the tree's file at hand
};

}  // namespace

bool unpack_entry(const ArchiveView& archive, const FileEntry& entry, std::vector<std::uint8_t>& content,
                  UnpackFault& fault) {
  std::span<const std::uint8_t> stored;
  if (!archive.bytes(entry.dataOffset, entry.storedSize, stored)) {
    fault = {.code = FaultCode::data_outside};
    return false;
  }
  return unpack_stored(stored, entry.unpackedSize, content, fault);
}

bool unpack_stored(std::span<const std::uint8_t> stored, std::uint32_t unpacked_size,
                   std::vector<std::uint8_t>& content, UnpackFault& fault) {
  std::span<const std::uint8_t> unpacked;
  if (!unpacked_bytes(stored, unpacked_size, content, unpacked, fault)) return false;
  if (unpacked.data() != content.data()) content.assign(unpacked.begin(), unpacked.end());
  return true;
}

std::span<const std::uint8_t> stored_form(std::span<const std::uint8_t> content, const PackEncoder& encode,
                                          std::vector<std::uint8_t>& stream) {
  const bool packed = encode && !content.empty() && encode(content, stream) && stream.size() < content.size();
  return packed ? std::span<const std::uint8_t>(stream) : content;
}

bool lay_out_archive(const PackFolder& root, ArchiveLayout& layout, PackFault& fault) {
  if (!check_folder(root, "", 0, fault)) return false;
  layout.records.assign(kHeaderSize, 0);
  layout.files.clear();
  Image image(layout.records);
  grim::store_le32(layout.records, 0, kVezoduzaMagic);
  std::uint32_t root_offset = 0;
  if (!lay_out_folder(image, root, layout.files, root_offset)) return refuse(fault, PackFaultCode::too_large, "");
  image.put_u32(kRootOffsetField, root_offset);
  layout.end = layout.records.size();
  return true;
}

bool place_file(ArchiveLayout& layout, const LaidOutFile& file, std::uint64_t stored, std::uint64_t unpacked,
                PackFault& fault) {
  if (stored > kLargestArchive - std::min(layout.end, kLargestArchive))
    return refuse(fault, PackFaultCode::too_large, "");
  Image image(layout.records);
  image.put_file(file.slot, {file.name_offset, static_cast<std::uint32_t>(layout.end),
                             static_cast<std::uint32_t>(stored), static_cast<std::uint32_t>(unpacked)});
  layout.end += stored;
  return true;
}

bool pack_archive(const PackFolder& root, const PackEncoder& encode, std::vector<std::uint8_t>& archive,
                  PackFault& fault) {
  ArchiveLayout layout;
  if (!lay_out_archive(root, layout, fault)) return false;
  archive = std::move(layout.records);
  // Stored files fill the archive to about their size; one block spares the copies of growing.
  archive.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(content_size(root) + archive.size(), kLargestArchive)));
  Image image(archive);
  const auto store = [&](const PackFile& file, FileEntry& entry) {
    return store_content(image, encode, file.bytes, entry);
  };
  if (!write_pending(image, layout.files, store)) return refuse(fault, PackFaultCode::too_large, "");
  return true;
}

bool pack_archive_like(std::span<const std::uint8_t> original, const PackFolder& root, const PackContent& content,
                       const PackEncoder& encode, LikeArchive& archive, PackFault& fault) {
  archive = {};
  if (!check_folder(root, "", 0, fault)) return false;
  if (original.size() < 8 || !is_vezoduza_start(original.first(8)))
    return refuse(fault, PackFaultCode::not_an_archive, "");
  OriginalReader reader(original, root, content);
  OldFolder old_root;
  if (!reader.read(old_root, fault)) return false;
  Image image(archive.tail, original.size(), archive.patches);
  LikeWriter writer(reader, image, content, encode);
  std::uint32_t root_offset = 0;
  if (!writer.update(old_root, root, "", root_offset, fault)) return false;
  if (root_offset != old_root.record_offset) image.put_u32(kRootOffsetField, root_offset);
  return true;
}

bool pack_archive_like(std::span<const std::uint8_t> original, const PackFolder& root, const PackEncoder& encode,
                       std::vector<std::uint8_t>& archive, PackFault& fault) {
  const PackContent held = [](const PackFile& file, std::vector<std::uint8_t>&, std::span<const std::uint8_t>& bytes) {
    bytes = file.bytes;
    return true;
  };
  LikeArchive like;
  if (!pack_archive_like(original, root, held, encode, like, fault)) return false;
  whole_like_archive(original, like, archive);
  return true;
}

void whole_like_archive(std::span<const std::uint8_t> original, const LikeArchive& archive,
                        std::vector<std::uint8_t>& bytes) {
  bytes.reserve(original.size() + archive.tail.size());
  bytes.assign(original.begin(), original.end());
  PatchedOriginal(archive.patches).apply(0, bytes);
  bytes.insert(bytes.end(), archive.tail.begin(), archive.tail.end());
}

PatchedOriginal::PatchedOriginal(const std::vector<WordPatch>& patches) {
  bytes_.reserve(patches.size() * 4);
  for (const WordPatch& patch : patches)
    for (std::uint32_t k = 0; k < 4; ++k)
      bytes_.emplace_back(patch.offset + k, static_cast<std::uint8_t>(patch.value >> (8 * k)));
  std::stable_sort(bytes_.begin(), bytes_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

void PatchedOriginal::apply(std::uint64_t offset, std::span<std::uint8_t> piece) {
  while (next_ < bytes_.size() && bytes_[next_].first < offset) ++next_;
  for (; next_ < bytes_.size() && bytes_[next_].first - offset < piece.size(); ++next_)
    piece[bytes_[next_].first - offset] = bytes_[next_].second;
}

}  // namespace lnk
