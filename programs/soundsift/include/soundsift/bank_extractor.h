#pragma once

// The program's run: the per-bank loop, the bank's output folder, and the
// extraction loop, which walks the bank strictly and hands every entry, in
// table order, to write_sound_entry; it stops at the first entry that fails,
// and the files of earlier entries stay.

#include <cstdint>
#include <span>
#include <string>

#include "platform/console.h"
#include "platform/file_identity.h"
#include "platform/input_file.h"
#include "bytes/output_budget.h"
#include "platform/output_tree.h"
#include "bytes/byte_source.h"
#include "sdt/sdt_bank.h"
#include "soundsift/sound_file.h"

namespace soundsift {

inline constexpr const char* kBanner = "\t\tGrimspire SDT extractor by Brannoxvel\n";
inline constexpr const char* kUsage = "Usage: Soundsift.exe <file1.SDT> <file2.SDT> ... <fileN.SDT>";

// The bank's output folder: the bank path with "_extracted/" written over its
// last four characters (snd/VOICE.SDT gives snd/VOICE_extracted/). False for
// a path of fewer than four characters, which has no last four to replace.
bool folder_path_for_bank(const std::string& bankPath, std::string& folderPath);

// Extract every entry of a bank of the given layout into output.files (the
// tree of the bank's folder, whose path output.outputPath holds, with
// nameArea at its end). True when every entry was written; false after the
// first failure, whose message has been written. Every size the bank
// declares is held against what the bank can supply before anything is
// allocated for it, and no entry is read or written once its file would take
// the bank's output past output.budget.
bool extract_bank(grim::ByteSource& bank, sdt::BankLayout layout, BankOutput& output);

// What a run may vary: how many bytes the files of a bank of a given size may
// take in all (tests set small bounds).
struct RunSettings {
  std::uint64_t (*output_budget_for)(std::uint64_t bankSize) = grim::output_budget_for;
};

// The steps for one command-line argument: open, check, make the bank's
// folder and open its tree (from `trees`; no file replaces one of
// `inputs`), extract, and "done" when every entry was written. False only
// when the folder cannot be made or opened, after its message: the run ends
// there.
bool extract_bank_file(const std::string& bankPath, grim::OutputTreeOpener& trees, const grim::InputFiles& inputs,
                       grim::Console& console, const RunSettings& settings = {});

// The whole program: banner, usage, every argument a bank. Every bank named
// (and every link among the names) is identified first and protected from
// being replaced by an output. Gives the exit status: 1 for a missing
// argument or a bank folder that cannot be made, otherwise 0.
int run(std::span<const std::string> arguments, grim::Console& console, grim::OutputTreeOpener& trees,
        const RunSettings& settings = {});

}  // namespace soundsift
