#include "soundsift/bank_extractor.h"

#include <memory>
#include <new>

#include "common/ensure_directory.h"
#include "soundsift/sdt_bank.h"

namespace soundsift {

namespace {

// True when the bank can supply `size` bytes from `offset` on. Written as a
// subtraction so that it cannot overflow.
bool bank_holds(const ByteSource& bank, std::uint64_t offset, std::uint64_t size) {
  return offset <= bank.size() && size <= bank.size() - offset;
}

enum class Load { Done, NoMemory, Short };

// Reads `size` bytes from `at` into a buffer of exactly that size (at least
// one byte is taken, so that a size of 0 is no failure). The size is held
// against the bank before the buffer is taken, so memory follows what the
// bank really holds; a read that comes up short uses none of its bytes.
Load load(ByteSource& bank, std::uint64_t at, std::uint32_t size,
          std::unique_ptr<std::uint8_t[]>& buffer) {
  if (!bank_holds(bank, at, size)) return Load::Short;
  buffer.reset(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
  if (buffer == nullptr) return Load::NoMemory;
  return bank.read_exact(at, {buffer.get(), size}) ? Load::Done : Load::Short;
}

// entryCount, the low half of the bank's first u32, read again for the
// extraction. The check has read these bytes already; should they be gone
// now (a file cut while it is read), the bank ends with a message.
bool read_entry_count(ByteSource& bank, BankOutput& output, std::uint16_t& entryCount) {
  std::array<std::uint8_t, 4> first{};
  if (!bank.read_exact(0, first)) {
    output.console.err(format_text("\n\tCouldn't read 4 bytes for %s's entry count\n", output.outputPath.c_str()));
    return false;
  }
  entryCount = read_u16_le(std::span<const std::uint8_t, 4>(first).first<2>());
  return true;
}

// Reads one of the bank's tables whole: `bytes` bytes from `at`. `what`
// names the table in the messages ("offsets array", ...), which name the
// bank by its folder path.
bool read_table(ByteSource& bank, std::uint64_t at, std::uint32_t bytes, const char* what,
                BankOutput& output, std::unique_ptr<std::uint8_t[]>& table) {
  const Load result = load(bank, at, bytes, table);
  if (result == Load::Done) return true;
  const char* folder = output.outputPath.c_str();
  output.console.err(result == Load::NoMemory
                         ? format_text("\n\tCouldn't allocate %u bytes for %s's %s\n", bytes, folder, what)
                         : format_text("\n\tCouldn't read %u bytes for %s's %s\n", bytes, folder, what));
  return false;
}

// The start that both layouts share: entryCount, then the table of
// entryCount u32 offsets at position 4.
bool read_offset_table(ByteSource& bank, BankOutput& output, std::uint16_t& entryCount,
                       std::unique_ptr<std::uint8_t[]>& offsets) {
  return read_entry_count(bank, output, entryCount) &&
         read_table(bank, 4, 4u * entryCount, "offsets array", output, offsets);
}

std::uint32_t offset_of(const std::unique_ptr<std::uint8_t[]>& offsets, std::size_t index) {
  return read_u32_le(std::span<const std::uint8_t, 4>(offsets.get() + 4 * index, 4));
}

// Reads the entry's dataSize bytes from `dataAt` and hands them to
// write_sound_entry.
bool extract_entry_data(ByteSource& bank, std::uint64_t dataAt, const SdtEntryHeader& header,
                        BankOutput& output) {
  std::unique_ptr<std::uint8_t[]> data;
  const Load result = load(bank, dataAt, header.dataSize, data);
  if (result == Load::Done) return write_sound_entry({data.get(), header.dataSize}, header, output);
  const unsigned size = header.dataSize;
  const char* name = header.name.data();
  output.console.err(result == Load::NoMemory
                         ? format_text("\n\tCouldn't allocate %u bytes for %.16s's sound data\n", size, name)
                         : format_text("\n\tCouldn't read %u bytes for %.16s's sound data\n", size, name));
  return false;
}

}  // namespace

bool folder_path_for_bank(const std::string& bankPath, std::string& folderPath) {
  if (bankPath.size() < 4) return false;
  folderPath = bankPath.substr(0, bankPath.size() - 4) + "_extracted/";
  return true;
}

bool extract_inline_bank(ByteSource& bank, BankOutput& output) {
  std::uint16_t entryCount = 0;
  std::unique_ptr<std::uint8_t[]> offsets;
  if (!read_offset_table(bank, output, entryCount, offsets)) return false;

  for (std::size_t index = 0; index < entryCount; ++index) {
    const std::uint32_t headerAt = offset_of(offsets, index);
    std::array<std::uint8_t, kEntryHeaderSize> headerBytes{};
    if (!bank.read_exact(headerAt, headerBytes)) {
      output.console.err(format_text("\n\tCouldn't read the 40-byte header at offset %u (entry %u of %u)\n",
                                     headerAt, static_cast<unsigned>(index + 1),
                                     static_cast<unsigned>(entryCount)));
      return false;
    }
    const SdtEntryHeader header = parse_entry_header(headerBytes);
    // The data sits right behind the 40 header bytes, whatever headerSize says.
    if (!extract_entry_data(bank, std::uint64_t{headerAt} + kEntryHeaderSize, header, output))
      return false;
  }
  return true;
}

bool extract_table_bank(ByteSource& bank, BankOutput& output) {
  std::uint16_t entryCount = 0;
  std::unique_ptr<std::uint8_t[]> offsets;
  if (!read_offset_table(bank, output, entryCount, offsets)) return false;

  // All headers follow the offset table, 40 bytes each, in table order.
  const std::uint32_t headersAt = 4u + 4u * entryCount;
  const std::uint32_t headerBytes = static_cast<std::uint32_t>(kEntryHeaderSize) * entryCount;
  std::unique_ptr<std::uint8_t[]> headers;
  if (!read_table(bank, headersAt, headerBytes, "subfiles headers' array", output, headers))
    return false;

  for (std::size_t index = 0; index < entryCount; ++index) {
    const SdtEntryHeader header = parse_entry_header(
        std::span<const std::uint8_t, kEntryHeaderSize>(headers.get() + kEntryHeaderSize * index,
                                                        kEntryHeaderSize));
    if (!extract_entry_data(bank, offset_of(offsets, index), header, output)) return false;
  }
  return true;
}

void extract_bank_file(const std::string& bankPath, OutputSink& files, Console& console) {
  FileSource bank;
  std::string error;
  if (!bank.open(bankPath.c_str(), error)) {
    console.err(format_text("Couldn't open %s: %s\n", bankPath.c_str(), error.c_str()));
    return;
  }
  BankLayout layout{};
  if (!probe_sdt_bank(bank, layout)) {
    console.err(format_text("%s doesn't appear to be a valid SDT file\n", bankPath.c_str()));
    return;
  }
  BankOutput output{.outputPath = {}, .nameArea = 0, .files = files, .console = console};
  if (!folder_path_for_bank(bankPath, output.outputPath)) {
    console.err(format_text(
        "Couldn't name an output folder for %s: the path has fewer than four characters\n",
        bankPath.c_str()));
    return;
  }
  grim::ensure_directory(output.outputPath.c_str());
  output.nameArea = output.outputPath.size();

  console.out(format_text("Extracting %s...", bankPath.c_str()));
  const bool extracted = layout == BankLayout::InlineHeaders ? extract_inline_bank(bank, output)
                                                             : extract_table_bank(bank, output);
  bank.close();
  if (extracted) console.out("done\n");
}

int run_soundsift(std::span<const std::string> args, OutputSink& files, Console& console) {
  console.out(kBanner);
  if (args.empty()) {
    console.err(kUsage);
    return 1;
  }
  for (const std::string& bankPath : args) extract_bank_file(bankPath, files, console);
  return 0;
}

}  // namespace soundsift
