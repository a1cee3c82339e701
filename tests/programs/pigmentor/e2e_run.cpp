/*
 * Builds the two textures in memory and brackets each program run with two snapshots of its
 * folder, so that an unexpected change on disk fails the calling test while the run's result still
 * reaches it.
 */
#include "e2e_run.h"

#include <algorithm>

namespace pigmentor::test {

Bytes letter_8bit() { return fixtures::make_ssh(fixtures::ssh_8bit(fixtures::f_picture(12, 10))); }
Bytes painted_32bit() { return fixtures::make_ssh(fixtures::ssh_32bit(fixtures::painted_picture(16, 12, 2, true))); }

grim::test::RunResult run(const grim::test::TempDir& dir, const std::vector<std::string>& args,
                          std::vector<std::string> outputs, const grim::test::RunOptions& options,
                          const std::filesystem::path& program) {
  const DiskSnapshot before = snapshot(dir.path());
  grim::test::RunResult result = grim::test::run_program(program, args, dir.path(), options);
  // EXPECT_EQ compares the lists position by position, so the callers' order must not matter.
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(changed_entries(before, snapshot(dir.path())), outputs)
      << "the run made or changed other files than its outputs";
  return result;
}

}  // namespace pigmentor::test
