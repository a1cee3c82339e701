#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/output_tree.h"
#include "platform.h"

namespace grim {

bool platform::ensure_directory(const char* path, std::string& error_text) {
  // 0777 lets the user's umask decide the permissions.
  if (::mkdir(path, 0777) == 0) return true;
  const int error = errno;
  if (error != EEXIST) {
    error_text = std::strerror(error);
    return false;
  }
  // Something bears the name: only a real folder will do, never a link to
  // one. The name is looked at without its trailing "/", which would make
  // the system follow a link.
  std::string name(path);
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  struct stat facts {};
  if (::lstat(name.c_str(), &facts) != 0) {
    error_text = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(facts.st_mode)) return true;
  error_text = S_ISLNK(facts.st_mode) ? kSymbolicLinkText : std::strerror(ENOTDIR);
  return false;
}

}  // namespace grim
