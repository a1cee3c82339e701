// grimkit pack writes its archive to a hidden temporary file beside the
// output and moves it over the output at the end. A run ended by SIGTERM or
// SIGINT while the temporary exists removes it and ends by that signal; one
// killed by SIGKILL, which no program can catch, leaves it behind, and the
// next pack to the same name is not disturbed by it. The temporary's
// creation is watched with inotify and the signal sent at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using grim::test::Bytes;
using grim::test::TempDir;

constexpr int kFiles = 48;
constexpr std::size_t kFileSize = 1 << 20;  // an archive of 48 MB takes a while to write and flush
const std::string kOldOutput = "the output of an earlier run\n";

// The names of the hidden temporaries of `output` in `folder`.
std::vector<std::string> temporaries_of(const fs::path& folder, const std::string& output) {
  std::vector<std::string> found;
  const std::string prefix = "." + output + ".";
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0)
      found.push_back(name);
  }
  return found;
}

void make_tree(const fs::path& tree) {
  fs::create_directories(tree);
  for (int i = 0; i < kFiles; ++i) {
    Bytes bytes(kFileSize);
    for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<std::uint8_t>(at * 7 + i);
    grim::test::write_file(tree / ("f" + std::to_string(i)), bytes);
  }
}

// How a run that was sent `signal` ended.
struct Ending {
  bool signalled_in_time = false;  // the temporary was seen and the signal sent before the run ended
  int status = 0;                  // waitpid()'s
  // The signal was sent and the run did not finish its work regardless.
  bool cut_short() const { return signalled_in_time && !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }
};

// pack_and_signal() until a run is cut short by the signal, three times at most.
Ending cut_short(const fs::path& dir, int signal);

// Starts `grimkit pack tree -o out.LNK --store` in `dir` and sends it
// `signal` as soon as a file appears in `dir`.
Ending pack_and_signal(const fs::path& dir, int signal) {
  Ending ending;
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || ::inotify_add_watch(watch, dir.c_str(), IN_CREATE) < 0) {
    ADD_FAILURE() << "inotify: " << std::strerror(errno);
    return ending;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(GRIMKIT_PATH, GRIMKIT_PATH, "pack", "tree", "-o", "out.LNK", "--store", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up) {
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 5) > 0) {
      char events[4096];
      if (::read(watch, events, sizeof events) > 0 && !temporaries_of(dir, "out.LNK").empty()) {
        ending.signalled_in_time = ::kill(child, signal) == 0;
        break;
      }
    }
    if (::waitpid(child, &ending.status, WNOHANG) == child) {
      ::close(watch);
      return ending;
    }
  }
  ::waitpid(child, &ending.status, 0);
  ::close(watch);
  return ending;
}

Ending cut_short(const fs::path& dir, int signal) {
  Ending ending;
  for (int attempt = 0; attempt < 3 && !ending.cut_short(); ++attempt) ending = pack_and_signal(dir, signal);
  return ending;
}

TEST(PackSignal, SigtermAndSigintRemoveTheTemporaryAndLeaveTheOutputAlone) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(::strsignal(signal));
    TempDir dir;
    make_tree(dir / "tree");
    grim::test::write_file(dir / "out.LNK", kOldOutput);
    // The run may end before the signal lands: then it is tried again.
    const Ending ending = cut_short(dir.path(), signal);
    ASSERT_TRUE(ending.cut_short()) << "every run ended before the signal";
    EXPECT_TRUE(WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == signal) << "status " << ending.status;
    EXPECT_EQ(temporaries_of(dir.path(), "out.LNK"), std::vector<std::string>{});
    EXPECT_EQ(grim::test::read_file(dir / "out.LNK"), Bytes(kOldOutput.begin(), kOldOutput.end()));
  }
}

TEST(PackSignal, ATemporaryLeftByAKilledRunDoesNotDisturbTheNext) {
  TempDir dir;
  make_tree(dir / "tree");
  const Ending ending = cut_short(dir.path(), SIGKILL);
  ASSERT_TRUE(ending.cut_short()) << "every run ended before the signal";
  ASSERT_TRUE(WIFSIGNALED(ending.status)) << "status " << ending.status;
  const std::vector<std::string> left = temporaries_of(dir.path(), "out.LNK");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_FALSE(fs::exists(dir / "out.LNK"));

  const auto run = grim::test::run_program(GRIMKIT_PATH, {"pack", "tree", "-o", "out.LNK", "--store"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto again = grim::test::run_program(GRIMKIT_PATH, {"pack", "tree", "-o", "fresh.LNK", "--store"}, dir.path());
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(grim::test::read_file(dir / "out.LNK"), grim::test::read_file(dir / "fresh.LNK"));
  // The leftover is no business of a later run, which cannot tell it from
  // the temporary of a run still writing.
  EXPECT_EQ(temporaries_of(dir.path(), "out.LNK"), left);
}

}  // namespace
