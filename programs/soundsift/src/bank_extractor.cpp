#include "soundsift/bank_extractor.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "bytes/byte_buffer.h"
#include "bytes/byte_fields.h"
#include "platform/output_tree.h"
#include "sdt/sdt_bank.h"

namespace soundsift {

namespace {

// True when the bank can supply `size` bytes from `offset` on. Written as a
// subtraction so that it cannot overflow.
bool bank_holds(const grim::ByteSource& bank, std::uint64_t offset, std::uint64_t size) {
  return offset <= bank.size() && size <= bank.size() - offset;
}

// Short: the bank is too small for the bytes asked; ReadShort: the read
// itself came up short (a read error, or a file cut while it is read).
enum class Load { Done, NoMemory, Short, ReadShort };

// Reads `size` bytes from `at` into a buffer of exactly that size. The size
// is held against the bank before the buffer is taken, so memory follows what
// the bank really holds; a read that comes up short uses none of its bytes.
Load load(grim::ByteSource& bank, std::uint64_t at, std::uint32_t size, grim::ByteBuffer& buffer) {
  if (!bank_holds(bank, at, size)) return Load::Short;
  if (!buffer.allocate(size)) return Load::NoMemory;
  return bank.read_exact(at, buffer.span()) ? Load::Done : Load::ReadShort;
}

// What a "Couldn't read" message adds after a read that came up short: the
// system's text when the read failed (": Input/output error"), nothing when
// the bank simply ended.
std::string read_error_suffix(const grim::ByteSource& bank, Load result) {
  const int error = result == Load::ReadShort ? bank.last_short_read().error : 0;
  return error != 0 ? std::string(": ") + std::strerror(error) : std::string();
}

// entryCount, the low half of the bank's first u32, read again for the
// extraction. The check has read these bytes already; should they be gone
// now (a file cut while it is read), the bank ends with a message.
bool read_entry_count(grim::ByteSource& bank, BankOutput& output, std::uint16_t& entryCount) {
  std::array<std::uint8_t, 4> first{};
  if (!bank.read_exact(0, first)) {
    output.console.err(grim::format_text("\n\tCouldn't read 4 bytes for %s's entry count%s\n",
                                         grim::printable(output.outputPath).c_str(),
                                         read_error_suffix(bank, Load::ReadShort).c_str()));
    return false;
  }
  entryCount = grim::load_le16(first);
  return true;
}

// Reads one of the bank's tables whole: `bytes` bytes from `at`. `what`
// names the table in the messages ("offsets array", ...), which name the
// bank by its folder path.
bool read_table(grim::ByteSource& bank, std::uint64_t at, std::uint32_t bytes, const char* what,
                BankOutput& output, grim::ByteBuffer& table) {
  const Load result = load(bank, at, bytes, table);
  if (result == Load::Done) return true;
  const std::string folder = grim::printable(output.outputPath);
  output.console.err(result == Load::NoMemory
                         ? grim::format_text("\n\tCouldn't allocate %u bytes for %s's %s\n", bytes, folder.c_str(), what)
                         : grim::format_text("\n\tCouldn't read %u bytes for %s's %s%s\n", bytes, folder.c_str(), what,
                                             read_error_suffix(bank, result).c_str()));
  return false;
}

// The start that both layouts share: entryCount, then the table of
// entryCount u32 offsets at position 4.
bool read_offset_table(grim::ByteSource& bank, BankOutput& output, std::uint16_t& entryCount,
                       grim::ByteBuffer& offsets) {
  return read_entry_count(bank, output, entryCount) &&
         read_table(bank, 4, 4u * entryCount, "offsets array", output, offsets);
}

std::uint32_t offset_of(const grim::ByteBuffer& offsets, std::size_t index) {
  return grim::load_le32(offsets.span(), 4 * index);
}

// The message of an entry whose data could not be read or had no buffer.
bool report_data_failure(const grim::ByteSource& bank, BankOutput& output, const SdtEntryHeader& header,
                         Load result) {
  output.console.err(grim::format_text("\n\tCouldn't %s %u bytes for %s's sound data%s\n",
                                       result == Load::NoMemory ? "allocate" : "read",
                                       static_cast<unsigned>(header.dataSize),
                                       grim::printable(name_text(header)).c_str(),
                                       read_error_suffix(bank, result).c_str()));
  return false;
}

// Reads the entry's dataSize bytes from `dataAt` and hands them to
// write_sound_entry, once the bank's output budget has room for its file.
bool extract_entry_data(grim::ByteSource& bank, std::uint64_t dataAt, const SdtEntryHeader& header,
                        BankOutput& output) {
  if (!bank_holds(bank, dataAt, header.dataSize)) return report_data_failure(bank, output, header, Load::Short);
  const std::uint64_t fileSize = entry_file_size(header);
  if (!output.budget.take(fileSize)) {
    output.console.err(grim::format_text(
        "\n\tStopping at entry %s: its %llu bytes would take the bank's files past %llu bytes, "
        "the most that a bank of %llu bytes may write\n",
        grim::printable(name_text(header)).c_str(), static_cast<unsigned long long>(fileSize),
        static_cast<unsigned long long>(output.budget.limit()), static_cast<unsigned long long>(bank.size())));
    return false;
  }
  grim::ByteBuffer data;
  const Load result = load(bank, dataAt, header.dataSize, data);
  if (result != Load::Done) return report_data_failure(bank, output, header, result);
  return write_sound_entry(data.span(), header, output);
}

// A name the system opens but that holds no bank bytes: a folder. Such an
// argument is no bank, like a file too short to be one.
bool opened_without_bytes(const grim::InputFile& bank) { return bank.open_error() == EISDIR; }

}  // namespace

bool folder_path_for_bank(const std::string& bankPath, std::string& folderPath) {
  if (bankPath.size() < 4) return false;
  folderPath = bankPath.substr(0, bankPath.size() - 4) + "_extracted/";
  return true;
}

bool extract_inline_bank(grim::ByteSource& bank, BankOutput& output) {
  std::uint16_t entryCount = 0;
  grim::ByteBuffer offsets;
  if (!read_offset_table(bank, output, entryCount, offsets)) return false;

  for (std::size_t index = 0; index < entryCount; ++index) {
    const std::uint32_t headerAt = offset_of(offsets, index);
    std::array<std::uint8_t, kEntryHeaderSize> headerBytes{};
    if (!bank.read_exact(headerAt, headerBytes)) {
      output.console.err(grim::format_text("\n\tCouldn't read the 40-byte header at offset %u (entry %u of %u)%s\n",
                                           headerAt, static_cast<unsigned>(index + 1),
                                           static_cast<unsigned>(entryCount),
                                           read_error_suffix(bank, Load::ReadShort).c_str()));
      return false;
    }
    const SdtEntryHeader header = parse_entry_header(headerBytes);
    // The data sits right behind the 40 header bytes, whatever headerSize says.
    if (!extract_entry_data(bank, std::uint64_t{headerAt} + kEntryHeaderSize, header, output))
      return false;
  }
  return true;
}

bool extract_table_bank(grim::ByteSource& bank, BankOutput& output) {
  std::uint16_t entryCount = 0;
  grim::ByteBuffer offsets;
  if (!read_offset_table(bank, output, entryCount, offsets)) return false;

  // All headers follow the offset table, 40 bytes each, in table order.
  const std::uint32_t headersAt = 4u + 4u * entryCount;
  const std::uint32_t headerBytes = static_cast<std::uint32_t>(kEntryHeaderSize) * entryCount;
  grim::ByteBuffer headers;
  if (!read_table(bank, headersAt, headerBytes, "subfiles headers' array", output, headers))
    return false;

  for (std::size_t index = 0; index < entryCount; ++index) {
    const SdtEntryHeader header = parse_entry_header(
        headers.span().subspan(kEntryHeaderSize * index).first<kEntryHeaderSize>());
    if (!extract_entry_data(bank, offset_of(offsets, index), header, output)) return false;
  }
  return true;
}

bool extract_bank_file(const std::string& bankPath, grim::OutputTreeOpener& trees, const grim::InputFiles& inputs,
                       grim::Console& console, const RunSettings& settings) {
  const std::string shownPath = grim::printable(bankPath);
  grim::InputFile bank;
  if (!bank.open(bankPath.c_str()) && !opened_without_bytes(bank)) {
    console.err(grim::format_text("Couldn't open %s: %s\n", shownPath.c_str(), bank.error_text().c_str()));
    return true;
  }
  BankLayout layout{};
  if (!bank.is_open() || !probe_sdt_bank(bank, layout)) {
    if (bank.is_open() && bank.last_short_read().error != 0)
      console.err(grim::format_text("Couldn't read %s: %s\n", shownPath.c_str(), bank.error_text().c_str()));
    else
      console.err(grim::format_text("%s doesn't appear to be a valid SDT file\n", shownPath.c_str()));
    return true;
  }
  std::string folderPath;
  if (!folder_path_for_bank(bankPath, folderPath)) {
    console.err(grim::format_text(
        "Couldn't name an output folder for %s: the path has fewer than four characters\n", shownPath.c_str()));
    return true;
  }
  std::string error;
  grim::OutputTree* folder = trees.open(folderPath, false, &inputs, error);
  if (folder == nullptr) {
    console.err(grim::folder_failure_message(folderPath, error));
    return false;
  }
  BankOutput output{.outputPath = folderPath,
                    .nameArea = folderPath.size(),
                    .files = *folder,
                    .console = console,
                    .budget = grim::OutputBudget(settings.output_budget_for(bank.size()))};

  console.out(grim::format_text("Extracting %s...", shownPath.c_str()));
  // The unfinished line stands on the console while the bank is extracted.
  console.flush_out();
  const bool extracted = layout == BankLayout::InlineHeaders ? extract_inline_bank(bank, output)
                                                             : extract_table_bank(bank, output);
  bank.close();
  if (extracted) console.out("done\n");
  return true;
}

int run(std::span<const std::string> arguments, grim::Console& console, grim::OutputTreeOpener& trees,
        const RunSettings& settings) {
  console.out(kBanner);
  if (arguments.empty()) {
    console.err(kUsage);
    return 1;
  }
  // Every bank of the run, by identity, and every link among the names: no
  // bank may be replaced by a sound file of its own or of another bank,
  // through whatever name or link, nor a link named here before it is read.
  const grim::InputFiles inputs = grim::identify_inputs(arguments);
  for (const std::string& bankPath : arguments)
    if (!extract_bank_file(bankPath, trees, inputs, console, settings)) return 1;  // no folder: the run ends
  return 0;
}

}  // namespace soundsift
