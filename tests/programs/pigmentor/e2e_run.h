#pragma once

// What the end-to-end tests share: two small textures, and a run of the built program that checks what it left on disk.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "disk_snapshot.h"
#include "test_support.h"
#include "test_util.h"

namespace pigmentor::test {

Bytes letter_8bit();
Bytes painted_32bit();

// Runs Pigmentor (or `program`, a shell that starts it) in `dir` and checks
// that the entries below `dir` that the run added or changed are exactly
// `outputs`: nothing else is new, changed or gone.
grim::test::RunResult run(const grim::test::TempDir& dir, const std::vector<std::string>& args,
                          std::vector<std::string> outputs = {}, const grim::test::RunOptions& options = {},
                          const std::filesystem::path& program = GRIM_PROGRAM_PATH);

}  // namespace pigmentor::test
