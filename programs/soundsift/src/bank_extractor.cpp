#include "soundsift/bank_extractor.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "bytes/byte_buffer.h"
#include "platform/output_tree.h"
#include "sdt/bank_walker.h"

namespace soundsift {

namespace {

// What a "Couldn't read" message adds: the system's text when a read failed
// (": Input/output error"), nothing when the bank simply ended.
std::string read_error_suffix(const sdt::WalkFault& fault) {
  return fault.system_error != 0 ? std::string(": ") + std::strerror(fault.system_error) : std::string();
}

// The message of a table that could not be had whole; `what` names it
// ("offsets array", ...), the bank named by its folder path.
std::string table_message(const sdt::WalkFault& fault, const char* what, const std::string& folder) {
  const auto bytes = static_cast<unsigned>(fault.size);
  if (fault.how == sdt::Shortfall::no_memory)
    return grim::format_text("\n\tCouldn't allocate %u bytes for %s's %s\n", bytes, folder.c_str(), what);
  return grim::format_text("\n\tCouldn't read %u bytes for %s's %s%s\n", bytes, folder.c_str(), what,
                           read_error_suffix(fault).c_str());
}

// Soundsift's text for each fault of its walk; `header` is the entry's
// when the fault is one entry's.
std::string fault_message(const sdt::WalkFault& fault, const sdt::SdtEntryHeader& header, const BankOutput& output) {
  const std::string folder = grim::printable(output.outputPath);
  switch (fault.kind) {
    case sdt::BankFault::count_unread:
      return grim::format_text("\n\tCouldn't read 4 bytes for %s's entry count%s\n", folder.c_str(),
                               read_error_suffix(fault).c_str());
    case sdt::BankFault::offsets_cut:
      return table_message(fault, "offsets array", folder);
    case sdt::BankFault::headers_cut:
      return table_message(fault, "subfiles headers' array", folder);
    case sdt::BankFault::header_cut:
      return grim::format_text("\n\tCouldn't read the 40-byte header at offset %u (entry %u of %u)%s\n",
                               static_cast<unsigned>(fault.at), static_cast<unsigned>(fault.entry + 1),
                               static_cast<unsigned>(fault.count), read_error_suffix(fault).c_str());
    default:  // data_cut: the walk leaves the format to write_sound_entry
      return grim::format_text("\n\tCouldn't %s %u bytes for %s's sound data%s\n",
                               fault.how == sdt::Shortfall::no_memory ? "allocate" : "read",
                               static_cast<unsigned>(header.dataSize),
                               grim::printable(sdt::name_text(header)).c_str(), read_error_suffix(fault).c_str());
  }
}

bool report(const sdt::WalkFault& fault, const sdt::SdtEntryHeader& header, BankOutput& output) {
  output.console.err(fault_message(fault, header, output));
  return false;
}

// True when the bank's output budget has room for the entry's file; false
// after the message that the bank stops there.
bool budget_takes(const sdt::SdtEntryHeader& header, std::uint64_t bankSize, BankOutput& output) {
  const std::uint64_t fileSize = sdt::entry_file_size(header);
  if (output.budget.take(fileSize)) return true;
  output.console.err(grim::format_text(
      "\n\tStopping at entry %s: its %llu bytes would take the bank's files past %llu bytes, "
      "the most that a bank of %llu bytes may write\n",
      grim::printable(sdt::name_text(header)).c_str(), static_cast<unsigned long long>(fileSize),
      static_cast<unsigned long long>(output.budget.limit()), static_cast<unsigned long long>(bankSize)));
  return false;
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

bool extract_bank(grim::ByteSource& bank, sdt::BankLayout layout, BankOutput& output) {
  sdt::BankWalker walker(bank, layout, sdt::WalkMode::strict);
  sdt::WalkFault fault;
  if (!walker.start(fault)) return report(fault, {}, output);
  for (std::size_t index = 0; index < walker.count(); ++index) {
    const sdt::BankEntryPlace entry = walker.place(index);
    if (entry.fault.kind != sdt::BankFault::none) return report(entry.fault, entry.header, output);
    if (!budget_takes(entry.header, bank.size(), output)) return false;
    grim::ByteBuffer data;
    if (!walker.read_data(entry, data, fault)) return report(fault, entry.header, output);
    if (!write_sound_entry(data.span(), entry.header, output)) return false;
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
  sdt::BankLayout layout{};
  if (!bank.is_open() || !sdt::probe_sdt_bank(bank, layout)) {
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
  const bool extracted = extract_bank(bank, layout, output);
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
