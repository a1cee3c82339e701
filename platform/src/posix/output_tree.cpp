// The disk tree's system calls on POSIX systems: the root opened once, every
// folder below it opened one component at a time relative to the folder
// handle above it (never following a link), and files made, or opened to be
// read, relative to the held handle of their folder.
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
#include <cstdlib>
#include <cstring>
#include <string>

#include "disk_tree_system.h"
#include "platform/input_file.h"
#include "platform/output_tree.h"

#if !defined(O_CLOEXEC)
#define O_CLOEXEC 0
#endif

namespace grim::disk {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
// An earlier output opened to be written again: never through a link, and
// without waiting on whatever might have been put at the name meanwhile (a
// FIFO without a reader then fails at once).
constexpr int kRewriteFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int fd_of(RawHandle handle) { return static_cast<int>(handle); }

FileIdentity identity_of(const struct stat& facts) {
  return {static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
}

constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

#if defined(__linux__) && defined(SYS_openat2)
// For the tests only: GRIM_TEST_NO_OPENAT2=1 in the environment makes every
// lookup take the path of a kernel without openat2, so that the tests run
// that path too on a kernel that has it. Read once, at the first lookup.
bool tests_ask_for_the_fallback() {
  const char* value = std::getenv("GRIM_TEST_NO_OPENAT2");
  return value != nullptr && std::strcmp(value, "1") == 0;
}
#endif

// Opens the one component `name` below the folder `folder` with `flags`,
// never following a link. On Linux openat2 also keeps the lookup below the
// folder and refuses every link on the way; a kernel without it (ENOSYS)
// gets openat with O_NOFOLLOW, which for a single component does the same.
int open_below(int folder, const char* name, int flags, mode_t mode) {
#if defined(__linux__) && defined(SYS_openat2)
  static std::atomic<bool> have_openat2{!tests_ask_for_the_fallback()};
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

}  // namespace

const RawHandle kCurrentFolder = AT_FDCWD;
const char kSeparator = '/';

bool close_handle(RawHandle handle, std::string& error) {
  if (::close(fd_of(handle)) == 0) return true;
  error = std::strerror(errno);
  return false;
}

bool duplicate_handle(RawHandle handle, RawHandle& copy, std::string& error) {
  const int fd = ::fcntl(fd_of(handle), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  copy = fd;
  return true;
}

bool make_parents(const std::string& path, std::string& error) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (path[slash - 1] == '/') continue;
    const std::string parent = path.substr(0, slash);
    if (::mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST) {
      error = std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool ensure_directory(const Place& place, std::string& error) {
  // 0777 lets the user's umask decide the permissions.
  if (::mkdirat(fd_of(place.folder), place.name.c_str(), 0777) == 0) return true;
  if (errno != EEXIST) {
    error = std::strerror(errno);
    return false;
  }
  // Something bears the name: only a real folder will do, never a link to
  // one (the name is looked at itself, never followed).
  struct stat facts {};
  if (::fstatat(fd_of(place.folder), place.name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(facts.st_mode)) return true;
  error = S_ISLNK(facts.st_mode) ? kSymbolicLinkText : std::strerror(ENOTDIR);
  return false;
}

bool open_folder(const Place& place, Reach reach, Handle& opened, std::string& error) {
  // The root's own path is the user's, links and all, as far as its last
  // component; below it every lookup stays below the held folder.
  const int folder = fd_of(place.folder);
  const int fd = reach == Reach::root ? ::open(place.name.c_str(), kFolderFlags)
                                      : open_below(folder, place.name.c_str(), kFolderFlags, 0);
  const int failure = errno;
  opened = Handle(fd);
  if (opened.valid()) return true;
  error = folder_refusal_text(folder, place.name.c_str(), failure);
  return false;
}

Made create_new_file(const Place& place, Handle& file, std::string& error) {
  // 0666 lets the user's umask decide the permissions, as fopen() does.
  const int fd = open_below(fd_of(place.folder), place.name.c_str(), kNewFileFlags, 0666);
  const int failure = errno;
  file = Handle(fd);
  if (file.valid()) return Made::created;
  if (failure == EEXIST) return Made::exists;
  error = std::strerror(failure);
  return Made::failed;
}

Found look_at(const Place& place, std::string& error) {
  Found found;
  struct stat facts {};
  if (::fstatat(fd_of(place.folder), place.name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return found;
    error = std::strerror(errno);
    found.kind = Found::Kind::failed;
    return found;
  }
  found.kind = Found::Kind::object;
  found.is_folder = S_ISDIR(facts.st_mode);
  found.identity = identity_of(facts);
  found.may_rewrite = is_lone_file(facts) && names_are_exact(fd_of(place.folder));
  return found;
}

// An earlier output (a lone regular file that is none of the inputs) is
// written again where it is, and what is left of its old bytes is cut off at
// the close: removing it and making it anew costs more than writing over
// its blocks. It is never truncated to nothing first: on ext4 a file cut to
// nothing and written again is flushed to the disk at its close, which made
// a second run over 30,000 files 7 times slower. What is opened is checked
// on the handle, so an object swapped in after the look at the name is left
// to the replace step.
bool open_to_rewrite(const Place& place, const InputFiles& inputs, Handle& file, std::uint64_t& old_size) {
  Handle opened(open_below(fd_of(place.folder), place.name.c_str(), kRewriteFlags, 0));
  if (!opened.valid()) return false;
  struct stat facts {};
  if (::fstat(fd_of(opened.get()), &facts) != 0 || !is_lone_file(facts) || inputs.contains(identity_of(facts)))
    return false;
  file = std::move(opened);
  old_size = static_cast<std::uint64_t>(facts.st_size);
  return true;
}

bool remove_file(const Place& place, std::string& error) {
  if (::unlinkat(fd_of(place.folder), place.name.c_str(), 0) == 0 || errno == ENOENT) return true;
  error = std::strerror(errno);
  return false;
}

bool write_some(RawHandle file, std::span<const std::uint8_t> bytes, std::size_t& written, std::string& error) {
  for (;;) {
    const ssize_t wrote = ::write(fd_of(file), bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) {
      error = std::strerror(errno);
      return false;
    }
    written = static_cast<std::size_t>(wrote);
    return true;
  }
}

bool cut_file(RawHandle file, std::uint64_t size, std::string& error) {
  if (::ftruncate(fd_of(file), static_cast<off_t>(size)) == 0) return true;
  error = std::strerror(errno);
  return false;
}

// --- reading a tree

bool open_input_root(const std::string& path, Handle& opened, std::string& error) {
  opened = Handle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.valid()) return true;
  error = std::strerror(errno);
  return false;
}

// The file is opened relative to its held folder and never through a link:
// a file of the tree swapped for a link after its folder was listed would
// otherwise put the bytes of whatever the link leads to, anywhere on the
// disk, into the archive. O_NONBLOCK: a FIFO swapped in would otherwise hold
// the open forever.
ReadOpen open_to_read(const Place& place, Handle& file, std::string& error) {
  const int folder = fd_of(place.folder);
  file = Handle(open_below(folder, place.name.c_str(), kReadFlags, 0));
  if (file.valid()) return ReadOpen::opened;
  const int failure = errno;
  struct stat facts {};
  const bool looked = ::fstatat(folder, place.name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0;
  // O_NOFOLLOW (and openat2's RESOLVE_NO_SYMLINKS) refuse a link with ELOOP.
  if (failure == ELOOP && looked && S_ISLNK(facts.st_mode)) return ReadOpen::link;
  // open() refuses a socket with ENXIO, as it does a device that is not there.
  error = failure == ENXIO && looked && S_ISSOCK(facts.st_mode) ? kNotRegularFileText : std::strerror(failure);
  return ReadOpen::failed;
}

bool facts_of(RawHandle file, HeldFacts& facts, std::string& error) {
  struct stat status {};
  if (::fstat(fd_of(file), &status) != 0) {
    error = std::strerror(errno);
    return false;
  }
  facts.kind = S_ISREG(status.st_mode)   ? HeldFacts::Kind::regular
               : S_ISDIR(status.st_mode) ? HeldFacts::Kind::folder
                                         : HeldFacts::Kind::other;
  facts.size = static_cast<std::uint64_t>(status.st_size);
  facts.identity = identity_of(status);
  return true;
}

bool read_at(RawHandle file, std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got,
             std::string& error) {
  for (;;) {
    const ssize_t read = ::pread(fd_of(file), into.data(), into.size(), static_cast<off_t>(offset));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) {
      error = std::strerror(errno);
      return false;
    }
    got = static_cast<std::size_t>(read);
    return true;
  }
}

}  // namespace grim::disk
