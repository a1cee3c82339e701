#pragma once

// The program's run: the per-bank loop, the bank's output folder, and the two
// extraction loops (one per bank layout). Each loop hands every entry, in
// table order, to write_sound_entry and stops at the first entry that fails;
// the files of earlier entries stay.

#include <span>
#include <string>

#include "soundsift/byte_source.h"
#include "soundsift/console.h"
#include "soundsift/output_sink.h"
#include "soundsift/sound_entry.h"

namespace soundsift {

inline constexpr const char* kBanner = "\t\tGrimspire SDT extractor by Brannoxvel\n";
inline constexpr const char* kUsage = "Usage: Soundsift.exe <file1.SDT> <file2.SDT> ... <fileN.SDT>";

// The bank's output folder: the bank path with "_extracted/" written over its
// last four characters (snd/VOICE.SDT gives snd/VOICE_extracted/). False for
// a path of fewer than four characters, which has no last four to replace.
bool folder_path_for_bank(const std::string& bankPath, std::string& folderPath);

// Extract every entry of a bank of the given layout into output.outputPath
// (which holds the folder path, with nameArea at its end). True when every
// entry was written; false after the first failure, whose message has been
// written. Every size the bank declares is held against what the bank can
// supply before anything is allocated for it.
bool extract_inline_bank(ByteSource& bank, BankOutput& output);
bool extract_table_bank(ByteSource& bank, BankOutput& output);

// The steps for one command-line argument: open, check, make the folder
// (grim::ensure_directory ends the program when it cannot), extract, and
// "done" when every entry was written.
void extract_bank_file(const std::string& bankPath, OutputSink& files, Console& console);

// The whole program: banner, usage, every argument a bank. Gives the exit
// status: 1 for a missing argument, otherwise 0.
int run_soundsift(std::span<const std::string> args, OutputSink& files, Console& console);

}  // namespace soundsift
