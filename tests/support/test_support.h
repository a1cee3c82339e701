#pragma once

// Helpers that the tests of all three tools share: a temporary folder that
// cleans up after itself, whole-file reads and writes, and a way to run a
// built program and collect what it printed. run_program() has one form per
// system (process_runner_posix.cpp, process_runner_windows.cpp); the rest is
// portable (test_support.cpp).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/input_file.h"

namespace grim::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh, empty folder under the system's temporary folder, removed with
// everything in it when the object goes away. In a process started while a
// TempDir lived (a death test's child, which ends with _Exit and so never
// removes anything), the folder goes inside the newest TempDir of the parent
// instead, and leaves with it; that TempDir then holds a "grim-test-*"
// folder beside what its own test made.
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
  // Windows: standard output and error as the program's text-mode streams
  // wrote them, each line end a CR LF. Otherwise each CR LF is read back as
  // the LF the program wrote, so that the same expected texts serve on every
  // system.
  bool raw_line_ends = false;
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

// Texts that differ between systems, for the folder messages of the disk
// tree (DiskTree::open, make_folder): a missing parent folder, and a file at the folder's
// name. The C library's texts on POSIX systems; on Windows the system's own,
// as FormatMessageA gives them (untrimmed: they end in CR LF).
std::string missing_parent_text();
std::string file_at_folder_name_text();
#if defined(_WIN32)
// The system's text for a Windows error code, as FormatMessageA gives it
// (flags 0x1200, language 0x0400); empty when the system has none.
std::string system_text(unsigned long code);
#endif

// A source that says it holds `bytes` but delivers them only up to `cut_at`:
// beyond it a read either meets the end (`error` 0: a file cut after it was
// opened, now `cut_at` bytes long) or fails with `error` (EIO, say).
class CutSource final : public grim::ByteSource {
 public:
  CutSource(std::span<const std::uint8_t> bytes, std::uint64_t cut_at, int error)
      : bytes_(bytes), cut_at_(cut_at), error_(error) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> into) override;
  grim::ShortRead last_short_read() const override { return {error_, error_ != 0 ? 0 : cut_at_}; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t cut_at_;
  int error_;
};

// True when `command` is found on PATH (for tests that need a real client).
bool have_command(const std::string& command);

#if !defined(_WIN32)
// Inputs that are no regular files, which every program must refuse at once
// instead of waiting on them: in `dir`, a FIFO nobody writes to, a FIFO that
// this object holds open for writing as long as it lives, and a listening
// socket, each named with `extension`; and the null device by its absolute
// path.
class NonRegularInputs {
 public:
  NonRegularInputs(const std::filesystem::path& dir, const std::string& extension);
  ~NonRegularInputs();
  NonRegularInputs(const NonRegularInputs&) = delete;
  NonRegularInputs& operator=(const NonRegularInputs&) = delete;

  // The names as they go on a command line run in `dir`.
  std::vector<std::string> names;

 private:
  int writer_ = -1;
  int socket_ = -1;
};
#endif

}  // namespace grim::test
