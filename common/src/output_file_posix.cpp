/*
 * Creates output files and inspects, follows or removes names on POSIX systems. Creation never
 * opens an existing object but reports the name as taken, so that the caller can inspect and
 * remove it, then try again. Device and inode number together form the identity used to recognize
 * a file under another name.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform.h"

#if !defined(O_NOFOLLOW)
#define O_NOFOLLOW 0  // O_EXCL alone already refuses an existing link
#endif
#if !defined(O_CLOEXEC)
#define O_CLOEXEC 0
#endif

namespace grim::platform {

CreateResult create_new_file(const char* path, std::FILE*& file, std::string& error_text) {
  // 0666 lets the user's umask decide the permissions, as fopen() does.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    // No text is set, since the caller may still free the name. A link counts as taken even when
    // its target is missing.
    if (error == EEXIST) return CreateResult::name_taken;
    error_text = std::strerror(error);
    return CreateResult::failed;
  }
  file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    // Taken before close() can change errno.
    error_text = std::strerror(errno);
    ::close(fd);
    return CreateResult::failed;
  }
  return CreateResult::created;
}

bool inspect_name(const char* path, NameKind& kind, FileIdentity& identity, std::string& error_text) {
  struct stat facts {};
  // lstat() looks at a link itself, so a link to a folder is other, with its own identity.
  if (::lstat(path, &facts) != 0) {
    const int error = errno;
    if (error == ENOENT) {
      // A missing name is an answer, not an error; identity stays unwritten.
      kind = NameKind::nothing;
      return true;
    }
    error_text = std::strerror(error);
    return false;
  }
  kind = S_ISDIR(facts.st_mode) ? NameKind::folder : NameKind::other;
  identity = {static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
  return true;
}

bool follow_name(const char* path, FileIdentity& identity) {
  struct stat facts {};
  // Follows links to the final target, so a dangling link fails here.
  if (::stat(path, &facts) != 0) return false;
  identity = {static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
  return true;
}

bool remove_name(const char* path, std::string& error_text) {
  // A name that vanished meanwhile counts as removed.
  if (::unlink(path) == 0 || errno == ENOENT) return true;
  error_text = std::strerror(errno);
  return false;
}

}  // namespace grim::platform
