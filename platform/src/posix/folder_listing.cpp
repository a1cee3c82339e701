#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/folder_listing.h"

namespace grim {

bool list_folder(const std::string& path, std::vector<ListedEntry>& entries, std::string& error) {
  entries.clear();
  const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    error = std::strerror(errno);
    return false;
  }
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
    ListedKind kind = ListedKind::other;
#if defined(DT_UNKNOWN)
    // Most file systems say what an entry is in the listing itself; ask only where one does not.
    if (entry->d_type == DT_REG) kind = ListedKind::file;
    if (entry->d_type == DT_DIR) kind = ListedKind::folder;
    if (entry->d_type == DT_UNKNOWN)
#endif
    {
      struct stat status;
      if (fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISREG(status.st_mode)) kind = ListedKind::file;
        if (S_ISDIR(status.st_mode)) kind = ListedKind::folder;
      }
    }
    entries.push_back({name, kind});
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

}  // namespace grim
