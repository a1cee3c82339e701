/*
 * Identifies a file by its device and inode numbers, looked up by path, either for the name itself
 * or for what it leads to.
 */
#include <sys/stat.h>

#include "platform/file_identity.h"

namespace grim {

namespace {

FileIdentity identity_from(const struct stat& facts) {
  return {static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
}

}  // namespace

bool identity_of_name(const char* path, FileIdentity& identity) {
  struct stat facts {};
  // A link gives its own identity here; on failure `identity` keeps its old value.
  if (::lstat(path, &facts) != 0) return false;
  identity = identity_from(facts);
  return true;
}

bool identity_of_file(const char* path, FileIdentity& identity) {
  struct stat facts {};
  // Links are followed, so a dangling one fails.
  if (::stat(path, &facts) != 0) return false;
  identity = identity_from(facts);
  return true;
}

}  // namespace grim
