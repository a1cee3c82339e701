#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/output_tree.h"
#include "platform/replace_file.h"
#include "file_stream.h"

namespace grim {
namespace {

FileIdentity identity_of(const struct stat& facts) {
  return {static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
}

bool fail(std::string& error, int number) {
  error = std::strerror(number);
  return false;
}

// The temporary's stream: every piece written with pwrite() at its offset.
class TemporaryStream final : public platform::BufferedFileStream {
 public:
  explicit TemporaryStream(int fd) : fd_(fd) {}

 private:
  bool write_at_offset(std::uint64_t offset, std::span<const std::uint8_t> bytes, std::string& error) override {
    while (!bytes.empty()) {
      const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
      if (written < 0) {
        if (errno == EINTR) continue;
        return fail(error, errno);
      }
      bytes = bytes.subspan(static_cast<std::size_t>(written));
      offset += static_cast<std::uint64_t>(written);
    }
    return true;
  }

  int fd_;
};

// --- the temporary file on SIGTERM and SIGINT

// The one temporary file being written, for the signal handler: the folder
// it is in and its name, both set before the handler may look (`folder`
// last), so that the handler needs nothing but unlinkat().
char pending_name[NAME_MAX + 1];
std::atomic<int> pending_folder{-1};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kWatchedSignals[] = {SIGTERM, SIGINT};
struct sigaction previous_actions[2];

// Removes the pending temporary, then ends the process as the signal would
// have without this handler: the earlier action back, and the signal raised
// again, which arrives once the handler returns.
extern "C" void remove_temporary_and_reraise(int signal) {
  const int saved_errno = errno;
  const int folder = pending_folder.load();
  if (folder >= 0) ::unlinkat(folder, pending_name, 0);
  for (std::size_t i = 0; i < 2; ++i)
    if (kWatchedSignals[i] == signal) ::sigaction(signal, &previous_actions[i], nullptr);
  ::raise(signal);
  errno = saved_errno;
}

// While it lives, SIGTERM and SIGINT remove the temporary it holds before
// they end the process; a signal the process ignores stays ignored. Making
// the temporary and moving or removing it happen with both signals blocked,
// so the handler never sees a name that is not, or no longer, the run's own.
class TemporaryGuard {
 public:
  TemporaryGuard() {
    sigemptyset(&blocked_);
    for (std::size_t i = 0; i < 2; ++i) {
      sigaddset(&blocked_, kWatchedSignals[i]);
      struct sigaction action {};
      action.sa_handler = remove_temporary_and_reraise;
      sigemptyset(&action.sa_mask);
      for (const int other : kWatchedSignals) sigaddset(&action.sa_mask, other);
      if (::sigaction(kWatchedSignals[i], nullptr, &previous_actions[i]) == 0 &&
          previous_actions[i].sa_handler != SIG_IGN)
        installed_[i] = ::sigaction(kWatchedSignals[i], &action, nullptr) == 0;
    }
  }
  ~TemporaryGuard() {
    for (std::size_t i = 0; i < 2; ++i)
      if (installed_[i]) ::sigaction(kWatchedSignals[i], &previous_actions[i], nullptr);
  }
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;

  // Makes `name` in `folder` a new file and makes it the pending temporary.
  int create(int folder, const std::string& name) {
    Blocked block(blocked_);
    const int file = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file >= 0 && name.size() < sizeof pending_name) {
      std::memcpy(pending_name, name.c_str(), name.size() + 1);
      pending_folder.store(folder);
    }
    return file;
  }
  // Moves the temporary over `name`; false with errno set when it fails.
  bool move_over(int folder, const std::string& temporary, const std::string& name) {
    Blocked block(blocked_);
    const bool moved = ::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
    const int failure = errno;
    if (moved) pending_folder.store(-1);
    errno = failure;
    return moved;
  }
  void remove(int folder, const std::string& temporary) {
    Blocked block(blocked_);
    ::unlinkat(folder, temporary.c_str(), 0);
    pending_folder.store(-1);
  }

 private:
  // SIGTERM and SIGINT held back from this thread while it lives.
  struct Blocked {
    explicit Blocked(const sigset_t& set) { pthread_sigmask(SIG_BLOCK, &set, &before); }
    ~Blocked() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    sigset_t before;
  };

  sigset_t blocked_;
  bool installed_[2] = {false, false};
};

// Whether `name` in `folder` may be replaced: nothing there, or anything but
// a folder that neither is nor leads to one of `inputs`.
bool may_replace(int folder, const std::string& name, const InputFiles* inputs, std::string& error) {
  struct stat facts {};
  if (::fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT || fail(error, errno);
  struct stat followed {};
  const bool leads_to_input =
      ::fstatat(folder, name.c_str(), &followed, 0) == 0 && inputs != nullptr && inputs->contains(identity_of(followed));
  if (S_ISDIR(facts.st_mode)) return fail(error, EISDIR);
  if (leads_to_input || (inputs != nullptr && inputs->contains(identity_of(facts)))) {
    error = kInputRefusalText;
    return false;
  }
  return true;
}

// Makes a new temporary beside `name` in `folder` by `fill` and moves it
// over `name`, which is looked at once more before the move: `fill` may have
// read more inputs (a streamed archive reads its files as it writes), and
// none of them is ever replaced.
bool write_and_move(int folder, const std::string& name, const FileFill& fill, const InputFiles* inputs,
                    std::string& error) {
  TemporaryGuard guard;
  std::random_device seed;
  std::string temporary;
  int file = -1;
  // A temporary left by a run that was killed (SIGKILL, a crash, a power
  // cut) bears a name of the same form: O_EXCL never takes it over, and
  // another suffix is tried.
  for (int attempt = 0; attempt < 100 && file < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(seed()));
    temporary = "." + name + "." + suffix + ".part";
    file = guard.create(folder, temporary);
    if (file < 0 && errno != EEXIST) break;
  }
  if (file < 0) return fail(error, errno);
  TemporaryStream stream(file);
  bool written = fill(stream) && stream.flush();
  if (!written) error = stream.error();
  // The bytes are on the disk before the name moves to them. Without this a
  // crash or a power cut soon after the rename can leave the name bearing an
  // empty or partly written file (file systems that allocate late, ext4 and
  // XFS among them, may commit the rename before the data), where the
  // promise is the old file or the whole new one. No test can cut the power.
  if (written && ::fsync(file) != 0) written = fail(error, errno);
  if (::close(file) != 0 && written) written = fail(error, errno);
  if (written && !may_replace(folder, name, inputs, error)) written = false;
  if (written && !guard.move_over(folder, temporary, name)) written = fail(error, errno);
  if (!written) guard.remove(folder, temporary);
  return written;
}

}  // namespace

bool replace_file(const std::string& path, std::span<const std::uint8_t> bytes, const InputFiles* inputs,
                  std::string& error) {
  return replace_file_by(path, [bytes](FileStream& stream) { return stream.write(bytes); }, inputs, error);
}

bool replace_file_by(const std::string& path, const FileFill& fill, const InputFiles* inputs, std::string& error) {
  error.clear();
  const std::size_t slash = path.rfind('/');
  const std::string folder_path = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return fail(error, EISDIR);
  const int folder = ::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return fail(error, errno);
  const bool replaced = may_replace(folder, name, inputs, error) && write_and_move(folder, name, fill, inputs, error);
  ::close(folder);
  return replaced;
}

}  // namespace grim
