#pragma once

// What the tests that run the built Soundsift program share: the run itself,
// the banner line every run starts with, and writing a bank file. Only the
// program tests include this (GRIM_PROGRAM_PATH is defined for them alone).

#include <filesystem>
#include <string>
#include <vector>

#include "sdt_fixtures.h"
#include "test_support.h"

namespace soundsift::program {

inline const std::string kBannerLine = "\t\tGrimspire SDT extractor by Brannoxvel\n";

// Runs Soundsift with `args` in the folder `cwd`.
inline grim::test::RunResult run_soundsift(const std::vector<std::string>& args,
                                           const std::filesystem::path& cwd,
                                           const grim::test::RunOptions& options = {}) {
  return grim::test::run_program(GRIM_PROGRAM_PATH, args, cwd, options);
}

// Writes the bank that `plan` describes to `path`.
inline void write_bank(const std::filesystem::path& path, const fixtures::BankPlan& plan) {
  grim::test::write_file(path, fixtures::build_bank(plan).bytes);
}

}  // namespace soundsift::program
