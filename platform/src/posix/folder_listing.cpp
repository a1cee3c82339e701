#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "disk_tree_system.h"
#include "platform/folder_listing.h"

namespace grim {
namespace {

// The entries of the folder open as `folder`, which is closed at the end.
bool list_open_folder(int folder, std::vector<ListedEntry>& entries, std::string& error) {
  DIR* listing = fdopendir(folder);
  if (listing == nullptr) {
    error = std::strerror(errno);
    close(folder);
    return false;
  }
  errno = 0;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    ListedEntry listed{name, ListedKind::other};
#if defined(DT_UNKNOWN)
    // Most file systems say what an entry is in the listing itself; a
    // regular file is looked at for its size, anything else only where the
    // listing does not say.
    if (entry->d_type == DT_DIR) listed.kind = ListedKind::folder;
    if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN)
#endif
    {
      struct stat status;
      if (fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISREG(status.st_mode)) listed.kind = ListedKind::file;
        if (S_ISDIR(status.st_mode)) listed.kind = ListedKind::folder;
        listed.size = static_cast<std::uint64_t>(status.st_size);
      }
#if defined(DT_UNKNOWN)
      else if (entry->d_type == DT_REG) {
        listed.kind = ListedKind::file;  // gone since the listing: its read says so
      }
#endif
    }
    entries.push_back(std::move(listed));
    errno = 0;
  }
  const int read_error = errno;
  closedir(listing);  // closes `folder` too
  if (read_error != 0) {
    error = std::strerror(read_error);
    return false;
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return true;
}

}  // namespace

bool list_folder(const std::string& path, std::vector<ListedEntry>& entries, std::string& error) {
  entries.clear();
  const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    error = std::strerror(errno);
    return false;
  }
  return list_open_folder(folder, entries, error);
}

// A folder of its own for the listing: a descriptor dup()ed from the held one
// would share its place in the folder, and a second listing would find
// nothing.
bool disk::list_held_folder(RawHandle folder, const std::string&, std::vector<ListedEntry>& entries,
                            std::string& error) {
  entries.clear();
  const int listed = openat(static_cast<int>(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) {
    error = std::strerror(errno);
    return false;
  }
  return list_open_folder(listed, entries, error);
}

}  // namespace grim
