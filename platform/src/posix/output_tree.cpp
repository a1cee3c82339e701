// The output tree on POSIX systems: the root opened once, every folder below
// it opened one component at a time relative to the folder handle above it
// (never following a link), and files made relative to the held handle of
// their folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/output_tree.h"
#include "output_tree_steps.h"
#include "platform.h"

#if !defined(O_CLOEXEC)
#define O_CLOEXEC 0
#endif

namespace grim {
namespace {

// How often create_file() clears the name and tries again before it gives
// up: more than once only when someone keeps putting an object there.
constexpr int kCreateAttempts = 4;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
// An earlier output opened to be written again: never through a link, and
// without waiting on whatever might have been put at the name meanwhile (a
// FIFO without a reader then fails at once).
constexpr int kRewriteFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A descriptor that is closed when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes the descriptor; false, with errno, when the close fails.
  bool close() {
    if (fd_ < 0) return true;
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

FileIdentity identity_of(const struct stat& facts) {
  return {static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
}

// Opens the one component `name` below the folder `folder` with `flags`,
// never following a link. On Linux openat2 also keeps the lookup below the
// folder and refuses every link on the way; a kernel without it (ENOSYS)
// gets openat with O_NOFOLLOW, which for a single component does the same.
int open_below(int folder, const char* name, int flags, mode_t mode) {
#if defined(__linux__) && defined(SYS_openat2)
  static std::atomic<bool> have_openat2{true};
  if (have_openat2) {
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, folder, name, &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    have_openat2 = false;
  }
#endif
  return ::openat(folder, name, flags, mode);
}

// The text for a folder that would not open as one: a link is named so,
// anything else that is not a folder is "Not a directory".
std::string folder_refusal_text(int folder, const char* name, int error) {
  if (error != ELOOP && error != ENOTDIR && error != EXDEV) return std::strerror(error);
  struct stat facts {};
  if (::fstatat(folder, name, &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(facts.st_mode)) return kSymbolicLinkText;
  return std::strerror(ENOTDIR);
}

// Opens the existing folder `name` below `folder`; only a real folder will do.
bool open_folder(int folder, const char* name, Descriptor& opened, std::string& error) {
  opened = Descriptor(open_below(folder, name, kFolderFlags, 0));
  if (opened.valid()) return true;
  error = folder_refusal_text(folder, name, errno);
  return false;
}

// A plain regular file with no other name, the kind an earlier run leaves.
bool is_lone_file(const struct stat& facts) { return S_ISREG(facts.st_mode) && facts.st_nlink == 1; }

// True when a name in `folder` is found only as it is spelt. In a folder
// that ignores case, "A.h" is found by "a.h", and writing it again in place
// would keep the old spelling where a new file would bear the new one. Only
// a folder that says it keeps case (Linux's per-folder flags, without the
// case-folding one) counts; one that cannot say (FAT, exFAT, network file
// systems) or another system's does not.
bool names_are_exact(int folder) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS) && defined(FS_CASEFOLD_FL)
  int flags = 0;
  return ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) == 0;
#else
  (void)folder;
  return false;
#endif
}

// An earlier output (a lone regular file that is none of the inputs) is
// written again where it is, and what is left of its old bytes is cut off at
// the close: removing it and making it anew costs more than writing over
// its blocks. It is never truncated to nothing first: on ext4 a file cut to
// nothing and written again is flushed to the disk at its close, which made
// a second run over 30,000 files 7 times slower. What is opened is checked
// on the handle, so an object swapped in after the look at the name is left
// to the replace step; false then, with nothing written.
bool open_to_rewrite(int folder, const char* name, const InputFiles& inputs, Descriptor& file,
                     std::uint64_t& old_size) {
  Descriptor opened(open_below(folder, name, kRewriteFlags, 0));
  if (!opened.valid()) return false;
  struct stat facts {};
  if (::fstat(opened.get(), &facts) != 0 || !is_lone_file(facts) || inputs.contains(identity_of(facts)))
    return false;
  file = std::move(opened);
  old_size = static_cast<std::uint64_t>(facts.st_size);
  return true;
}

}  // namespace

struct DiskTree::Handles {
  Descriptor root;
  // The chain of folders from the root down to the folder in use, by name,
  // each held open; the next file in the same folder reuses it.
  std::vector<std::pair<std::string, Descriptor>> chain;
  Descriptor file;
  bool file_failed = false;  // a write to the open file failed
  std::string file_error;    // what that write said
  // An earlier output written again in place holds its old bytes behind
  // what this run writes until the close cuts them off.
  std::uint64_t file_written = 0;
  std::uint64_t file_old_size = 0;

  // The held handle of the folder whose components are `folder`, opening
  // what the chain does not hold yet; -1 with `error` when a component is
  // missing or is not a real folder.
  int folder(const std::vector<std::string_view>& components, std::size_t count, std::string& error) {
    std::size_t kept = 0;
    while (kept < chain.size() && kept < count && chain[kept].first == components[kept]) ++kept;
    chain.resize(kept);
    int parent = kept == 0 ? root.get() : chain.back().second.get();
    for (std::size_t i = kept; i < count; ++i) {
      const std::string name(components[i]);
      Descriptor opened;
      if (!open_folder(parent, name.c_str(), opened, error)) return -1;
      parent = opened.get();
      chain.emplace_back(name, std::move(opened));
    }
    return parent;
  }

  void drop_file() {
    file.reset();
    file_failed = false;
    file_error.clear();
    file_written = 0;
    file_old_size = 0;
  }
};

DiskTree::DiskTree() : handles_(std::make_unique<Handles>()) {}
DiskTree::~DiskTree() = default;

bool DiskTree::open(const std::string& root_path, bool make_parents, const InputFiles* inputs,
                    std::string& error) {
  handles_->drop_file();
  handles_->chain.clear();
  handles_->root.reset();
  inputs_ = inputs != nullptr ? *inputs : InputFiles();

  std::string path = root_path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (make_parents) {
    // Every folder on the way, through the user's own path as it resolves.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      if (path[slash - 1] == '/') continue;
      const std::string parent = path.substr(0, slash);
      if (::mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST) {
        error = std::strerror(errno);
        return false;
      }
    }
  }
  if (!platform::ensure_directory(path.c_str(), error)) return false;
  // The root itself must be a real folder too: a link swapped in since it
  // was made is refused here, never followed.
  handles_->root = Descriptor(::open(path.c_str(), kFolderFlags));
  if (handles_->root.valid()) return true;
  error = folder_refusal_text(AT_FDCWD, path.c_str(), errno);
  return false;
}

bool DiskTree::make_folder(std::string_view relative, std::string& error) {
  std::vector<std::string_view> components;
  if (!tree_steps::folder_components(relative, handles_->root.valid(), components, error)) return false;
  if (components.empty()) return true;
  const int parent = handles_->folder(components, components.size() - 1, error);
  if (parent < 0) return false;
  const std::string name(components.back());
  // 0777 lets the user's umask decide the permissions.
  if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
    error = std::strerror(errno);
    return false;
  }
  // Held from now on: what is made in it goes into this folder, whatever
  // happens to its name.
  Descriptor opened;
  if (!open_folder(parent, name.c_str(), opened, error)) return false;
  handles_->chain.emplace_back(name, std::move(opened));
  return true;
}

bool DiskTree::create_file(std::string_view relative, std::string& error) {
  handles_->drop_file();
  std::vector<std::string_view> components;
  if (!tree_steps::file_components(relative, handles_->root.valid(), components, error)) return false;
  const int folder = handles_->folder(components, components.size() - 1, error);
  if (folder < 0) return false;
  const std::string name(components.back());

  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    // 0666 lets the user's umask decide the permissions, as fopen() does.
    Descriptor created(open_below(folder, name.c_str(), kNewFileFlags, 0666));
    if (created.valid()) {
      handles_->file = std::move(created);
      return true;
    }
    if (errno != EEXIST) {
      error = std::strerror(errno);
      return false;
    }
    // Something bears the name: look at it, never through it.
    struct stat facts {};
    if (::fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone meanwhile
      error = std::strerror(errno);
      return false;
    }
    if (!tree_steps::may_replace(S_ISDIR(facts.st_mode), identity_of(facts), inputs_, error)) return false;
    if (is_lone_file(facts) && names_are_exact(folder) &&
        open_to_rewrite(folder, name.c_str(), inputs_, handles_->file, handles_->file_old_size))
      return true;
    // A link, a FIFO, a device node, a socket, a file with other names, an
    // earlier output that would not open for writing: the name is cleared
    // and made anew.
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
      error = std::strerror(errno);
      return false;
    }
  }
  error = std::strerror(EEXIST);
  return false;
}

bool DiskTree::write(std::span<const std::uint8_t> bytes, std::string& error) {
  Handles& h = *handles_;
  if (!h.file.valid()) {
    error = std::strerror(EBADF);
    return false;
  }
  if (h.file_failed) {
    error = h.file_error;
    return false;
  }
  while (!bytes.empty()) {
    const ssize_t written = ::write(h.file.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that takes nothing and says nothing: the disk is full.
      h.file_error = std::strerror(written < 0 ? errno : ENOSPC);
      h.file_failed = true;
      error = h.file_error;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    h.file_written += static_cast<std::uint64_t>(written);
  }
  return true;
}

bool DiskTree::close_file(std::string& error) {
  Handles& h = *handles_;
  if (!h.file.valid()) {
    error = std::strerror(EBADF);
    return false;
  }
  bool failed = h.file_failed;
  std::string failure = h.file_error;
  // The old bytes of a file written again in place end where this run's end.
  if (h.file_old_size > h.file_written &&
      ::ftruncate(h.file.get(), static_cast<off_t>(h.file_written)) != 0 && !failed) {
    failed = true;
    failure = std::strerror(errno);
  }
  const bool closed = h.file.close();
  const int close_error = errno;
  h.drop_file();
  if (failed) {
    error = failure;
    return false;
  }
  if (!closed) {
    error = std::strerror(close_error);
    return false;
  }
  return true;
}

}  // namespace grim
