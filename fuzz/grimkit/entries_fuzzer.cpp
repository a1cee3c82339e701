// The entry lists of grimkit on any bytes: whatever the file declares, every
// listed entry's data lies inside the file, unpacking gives exactly the size
// the list announced, names become valid JSON strings, and nothing reads
// outside the input (the sanitizers watch that).
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "grimkit/entries.h"
#include "grimkit/text.h"

namespace {

// Unpacking stops once this much was unpacked for one input, so an input
// whose entries share one long stream stays quick.
constexpr std::uint64_t kUnpackLimit = 64u << 20;

bool inside(std::span<const std::uint8_t> part, std::span<const std::uint8_t> whole) {
  if (part.empty()) return true;
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

// A JSON string from json_string() holds no raw control byte and no
// unescaped quote between its own quotes.
void check_json(const std::string& text) {
  const std::string json = grimkit::json_string(text);
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') std::abort();
  for (std::size_t k = 1; k + 1 < json.size(); ++k) {
    const auto byte = static_cast<unsigned char>(json[k]);
    if (byte < 0x20) std::abort();
    if (byte == '\\') ++k;  // the escaped byte
    else if (byte == '"') std::abort();
  }
}

void list_archive(std::span<const std::uint8_t> file) {
  std::vector<grimkit::ArchiveEntry> entries;
  std::string error;
  if (!grimkit::list_archive(file, entries, error)) {
    if (!entries.empty() || error.empty()) std::abort();
    return;
  }
  std::uint64_t unpacked = 0;
  for (const auto& entry : entries) {
    check_json(entry.path);
    if (!inside(entry.data, file)) std::abort();
    // A damaged entry keeps the name it has, which may hold a "/".
    const bool ends_in_slash = !entry.path.empty() && entry.path.back() == '/';
    if (entry.error.empty() && entry.folder != ends_in_slash) std::abort();
    if (entry.folder || !entry.error.empty() || unpacked > kUnpackLimit) continue;
    if (entry.data.size() != entry.stored) std::abort();
    std::vector<std::uint8_t> bytes;
    if (grimkit::unpack_archive_entry(entry, bytes, error) && bytes.size() != entry.size) std::abort();
    unpacked += entry.size;
  }
}

void list_bank(std::span<const std::uint8_t> file) {
  sdt::BankLayout layout{};
  std::vector<grimkit::BankEntry> entries;
  std::string error;
  if (!grimkit::list_bank(file, layout, entries, error)) return;
  for (const auto& entry : entries) {
    check_json(entry.name);
    if (!inside(entry.data, file)) std::abort();
    if (entry.error.empty() && entry.data.size() != entry.header.dataSize) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  switch (grimkit::detect_kind(file)) {
    case grimkit::FileKind::archive:
      list_archive(file);
      break;
    case grimkit::FileKind::bank:
      list_bank(file);
      break;
    case grimkit::FileKind::texture:
    case grimkit::FileKind::unknown:
      break;
  }
  return 0;
}
