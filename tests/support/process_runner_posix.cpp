// run_program() on POSIX systems: fork, set up the child's descriptors and
// folder, exec; the parent waits and reads the captured streams from files.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "test_support.h"

namespace grim::test {
namespace fs = std::filesystem;

namespace {

// What the child does with one descriptor, decided before fork() so that the
// child only makes async-signal-safe calls.
struct DescriptorPlan {
  int number;
  Descriptor setup;
  const char* path;  // for Descriptor::normal: the null device or the capture file
  int flags;
};

[[noreturn]] void fail_in_child() { ::_exit(127); }

void prepare_descriptor(const DescriptorPlan& plan) {
  if (plan.setup == Descriptor::closed) {
    ::close(plan.number);
    return;
  }
  const char* path = plan.setup == Descriptor::full_device ? "/dev/full" : plan.path;
  const int fd = ::open(path, plan.flags, 0600);
  if (fd < 0) fail_in_child();
  if (fd != plan.number) {
    if (::dup2(fd, plan.number) < 0) fail_in_child();
    ::close(fd);
  }
}

// The environment of a program that runs under a file size limit: this
// process's, with the coverage counts of a coverage build (gcc --coverage)
// sent into the capture folder `capture`, where they are thrown away. Cut
// off at the limit in the build folder, they would spoil the counts that
// every later run adds to the same files, and the coverage runtime's
// complaints would land in the program's standard error.
std::vector<std::string> limited_environment(const fs::path& capture) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("GCOV_PREFIX=") || text.starts_with("GCOV_PREFIX_STRIP=") ||
        text.starts_with("GCOV_ERROR_FILE="))
      continue;
    entries.emplace_back(text);
  }
  entries.push_back("GCOV_PREFIX=" + (capture / "coverage").string());
  entries.push_back("GCOV_ERROR_FILE=" + (capture / "coverage-errors").string());
  return entries;
}

std::string read_text(const std::string& path) {
  const Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

RunResult run_program(const fs::path& program, const std::vector<std::string>& args,
                      const fs::path& cwd, const RunOptions& options) {
  TempDir capture;
  const std::string out_path = (capture / "stdout").string();
  const std::string err_path = (capture / "stderr").string();
  const std::string both_path = (capture / "both").string();
  const int capture_flags = O_WRONLY | O_CREAT | O_TRUNC;

  const DescriptorPlan in{0, options.in, "/dev/null", O_RDONLY};
  const DescriptorPlan out{1, options.out, options.merge_streams ? both_path.c_str() : out_path.c_str(),
                           capture_flags | O_APPEND};
  const DescriptorPlan err{2, options.err, options.merge_streams ? both_path.c_str() : err_path.c_str(),
                           capture_flags | O_APPEND};
  // Merged: descriptor 2 shares descriptor 1's open file, as "2>&1" does.
  const bool share_out = options.merge_streams && options.out == Descriptor::normal &&
                         options.err == Descriptor::normal;

  // A path is taken from here (the child changes folder first); a bare name
  // is looked up on PATH.
  const bool bare_name = !program.has_parent_path();
  const std::string program_text = bare_name ? program.string() : fs::absolute(program).string();
  const std::string cwd_text = cwd.string();
  std::vector<std::string> argv_text = {program_text};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> limited_env_text;
  std::vector<char*> limited_env;
  if (options.file_size_limit != 0) {
    limited_env_text = limited_environment(capture.path());
    for (auto& text : limited_env_text) limited_env.push_back(text.data());
    limited_env.push_back(nullptr);
  }

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start " + program_text + ": " + std::strerror(errno));
  if (pid == 0) {
    if (::chdir(cwd_text.c_str()) != 0) fail_in_child();
    if (options.file_size_limit != 0) {
      // Ignored, SIGXFSZ stays ignored in the program, and the write fails with EFBIG.
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) fail_in_child();
      environ = limited_env.data();  // execvp and execv pass it on
    }
    prepare_descriptor(in);
    prepare_descriptor(out);
    if (share_out) {
      if (::dup2(1, 2) < 0) fail_in_child();
    } else {
      prepare_descriptor(err);
    }
    if (bare_name) {
      ::execvp(program_text.c_str(), argv.data());
    } else {
      ::execv(program_text.c_str(), argv.data());
    }
    fail_in_child();
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error(std::string("waitpid failed: ") + std::strerror(errno));
  }
  RunResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (options.merge_streams) {
    if (fs::exists(both_path)) result.both = read_text(both_path);
  } else {
    if (fs::exists(out_path)) result.out = read_text(out_path);
    if (fs::exists(err_path)) result.err = read_text(err_path);
  }
  return result;
}

}  // namespace grim::test
