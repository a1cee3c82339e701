#include "unbaler/extract.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "bytes/byte_buffer.h"
#include "lnk/walk.h"
#include "platform/output_tree.h"
#include "refpack/refpack.h"
#include "unbaler/messages.h"

namespace unbaler {
namespace {

// The current entry's path in the tree: its path inside the archive, the
// text behind the output root.
std::string_view tree_path(const Extraction& x) { return std::string_view(x.outputPath).substr(x.relativePath); }

// True, after its message (once), when the archive was cut while the walk
// read it, so that what was made of its lost bytes is not the archive's:
// `every_page` also looks for pages lost without a read noticing (a write
// straight from the image then fails), for failure paths.
bool archive_cut(Extraction& x, bool every_page) {
  if (x.image == nullptr) return false;
  if (!x.cutReported) {
    if (every_page ? x.image->whole() : !x.image->cut_seen()) return false;
    x.console.err(read_failure_message(x.archiveName, grim::kEndedEarlyText));
    x.cutReported = true;
  }
  return true;
}

// Prints the message of a failure, or, when the archive was cut while the
// walk read it (the failure may come from the bytes it lost), that instead.
void fail(Extraction& x, const std::string& message) {
  if (!archive_cut(x, true)) x.console.err(message);
}

// Takes what the current entry unpacks to from the run's output budget;
// prints the message and returns false when the budget cannot cover it.
bool take_from_budget(Extraction& x, std::uint64_t bytes) {
  if (x.budget.take(bytes)) return true;
  fail(x, budget_message(tree_path(x), x.budget.limit()));
  return false;
}

bool make_folder(Extraction& x) {
  std::string error;
  if (x.tree->make_folder(tree_path(x), error)) return true;
  fail(x, folder_failure_message(x.outputPath, error));
  return false;
}

bool write_output(Extraction& x, std::span<const std::uint8_t> bytes) {
  std::string error;
  if (x.tree->write(bytes, error) && x.tree->close_file(error)) return true;
  fail(x, write_failure_message(x.outputPath, error));
  return false;
}

bool create_output(Extraction& x) {
  std::string error;
  if (x.tree->create_file(tree_path(x), error)) return true;
  fail(x, create_failure_message(x.outputPath, error));
  return false;
}

// Writes one compressed entry, whose stream header the walk has checked.
bool extract_compressed(Extraction& x, const lnk::FileStep& file) {
  const lnk::FileEntry& entry = file.entry;
  const std::uint32_t header_size = file.size;
  // The whole buffer is charged, not only the header's size: decoding may
  // fill all of it, and that work must be bounded as the writing is.
  const std::size_t capacity = lnk::decode_buffer_size(entry.unpackedSize, header_size, entry.storedSize);
  if (!take_from_budget(x, capacity)) return false;
  if (!create_output(x)) return false;

  // allocate() lets the old buffer go before it asks for the larger one.
  if (x.decodeBuffer.size() < capacity) {
    if (!x.decodeBuffer.allocate(capacity)) {
      fail(x, decode_allocation_message(capacity, x.outputPath));
      return false;
    }
  }
  // Exactly the capacity: the decoder stops where the stream would overflow it.
  const std::span<std::uint8_t> buffer = x.decodeBuffer.span().first(capacity);

  const refpack::RefpackResult decoded = refpack::refpack_decode(file.stored, buffer);
  if (decoded.status != refpack::RefpackStatus::Complete) {
    fail(x, damaged_stream_message(file.path, decoded.status));
    return false;
  }
  if (decoded.consumed != entry.storedSize) x.console.err(mismatch_warning(tree_path(x), entry, decoded));
  // A stream that produced fewer bytes than its header announces leaves the
  // rest of the file zero, never whatever the buffer held before.
  if (decoded.produced < header_size)
    std::memset(buffer.data() + decoded.produced, 0, header_size - decoded.produced);
  return write_output(x, buffer.first(header_size));
}

bool extract_file(Extraction& x, const lnk::FileStep& file) {
  if (file.refpack) return extract_compressed(x, file);
  return take_from_budget(x, file.stored.size()) && create_output(x) && write_output(x, file.stored);
}

// The extraction as the walk's visitor: the first fault or failure stops the
// walk, and so does a cut of the archive seen after a file or a subfolder.
class Extractor final : public lnk::ArchiveVisitor {
 public:
  Extractor(Extraction& x, const char* archive_path) : x_(x), archive_path_(archive_path) {}

  bool enter_folder(const lnk::FolderStep& folder) override {
    if (folder.depth == 0) {
      if (!set_output_root(x_, archive_path_)) return false;
      x_.console.out(line_text(Line::extracting));
      return true;
    }
    set_path(folder.path);
    return make_folder(x_);
  }
  bool leave_folder(const lnk::FolderStep& folder, const lnk::FolderRecord*) override {
    return folder.depth == 0 || !archive_cut(x_, false);
  }
  bool file(const lnk::FileStep& file) override {
    set_path(file.path);
    return extract_file(x_, file) && !archive_cut(x_, false);
  }
  bool fault(const lnk::Fault& fault) override {
    fail(x_, fault_message(fault));
    return false;
  }

 private:
  void set_path(std::string_view path) {
    x_.outputPath.resize(x_.relativePath);
    x_.outputPath += path;
  }

  Extraction& x_;
  const char* archive_path_;
};

}  // namespace

bool set_output_root(Extraction& x, const char* archive_path) {
  x.outputPath = archive_path;
  const std::size_t separator = x.outputPath.find_last_of("/\\");
  x.outputPath.resize(separator == std::string::npos ? 0 : separator + 1);
  x.outputPath += "VEZODUZA_extracted/";
  x.relativePath = x.outputPath.size();
  std::string error;
  x.tree = x.trees.open(x.outputPath, false, x.inputs, error);
  if (x.tree != nullptr) return true;
  fail(x, folder_failure_message(x.outputPath, error));
  return false;
}

bool extract_archive(Extraction& x, const char* archive_path) {
  Extractor extractor(x, archive_path);
  return lnk::walk_archive(x.archive, extractor);
}

}  // namespace unbaler
