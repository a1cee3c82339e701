#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "common/ensure_directory.h"

namespace grim {

bool create_directory(const char* path, std::string& error_text) {
  // 0777 lets the user's umask decide the permissions.
  if (::mkdir(path, 0777) == 0) return true;
  const int error = errno;
  if (error == EEXIST) return true;  // whatever bears the name, as on Windows
  error_text = std::strerror(error);
  return false;
}

}  // namespace grim
