#pragma once

// Helpers that the tests of all three tools share: a temporary folder that
// cleans up after itself, whole-file reads and writes, and a way to run a
// built program and collect what it printed. run_program() has one form per
// system (process_runner_posix.cpp, process_runner_windows.cpp); the rest is
// portable (test_support.cpp).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace grim::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh, empty folder under the system's temporary folder, removed with
// everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);
void write_file(const std::filesystem::path& path, const std::string& text);

// Every regular file and folder below `root`, as sorted generic paths relative
// to it; folders end in "/". Handy for asserting that nothing else was made.
std::vector<std::string> list_tree(const std::filesystem::path& root);

// How a started program finds one of its standard descriptors.
enum class Descriptor {
  normal,       // standard input: the null device; standard output and error: captured
  closed,       // not open at all, as "<&-", ">&-" or "2>&-" leave it (POSIX only)
  full_device,  // a device that refuses every write with "No space left on device" (/dev/full, POSIX only)
};

struct RunOptions {
  Descriptor in = Descriptor::normal;
  Descriptor out = Descriptor::normal;
  Descriptor err = Descriptor::normal;
  // Standard output and standard error into one file, as "> log 2>&1" makes
  // it: the result's `both` holds that one stream in the order it was written.
  bool merge_streams = false;
  // When not 0: the largest file the program may write, in bytes (POSIX
  // only). A write past it fails with "File too large", the way to make an
  // output file's write fail now that outputs replace a link to /dev/full
  // instead of writing through it.
  std::uint64_t file_size_limit = 0;
};

struct RunResult {
  int exit_code = -1;  // the program's exit status; -1 when it did not exit normally
  std::string out;     // standard output (empty when merged)
  std::string err;     // standard error (empty when merged)
  std::string both;    // both streams as one, with RunOptions::merge_streams
};

// Runs `program` with `args` in the folder `cwd`, standard input empty, and
// waits for it to end.
RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, const RunOptions& options = {});

// True when `command` is found on PATH (for tests that need a real client).
bool have_command(const std::string& command);

}  // namespace grim::test
