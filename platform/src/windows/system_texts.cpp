// The system's texts on Windows: FormatMessageA's own, and the C library's
// for a system error code.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform.h"

namespace grim {

namespace platform {

namespace {

// The C library's error number for a system error code, so that messages
// carry the same strerror() texts as on every other system.
int error_number_for(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_DIRECTORY:
    default:
      return EINVAL;
  }
}

}  // namespace

std::string windows_system_text(unsigned long code) {
  char text[256] = {0};
  const DWORD length = FormatMessageA(0x1200 /* FROM_SYSTEM | IGNORE_INSERTS */, nullptr, code,
                                      0x0400 /* LANG_USER_DEFAULT */, text, sizeof text, nullptr);
  if (length == 0) {
    char number[32];
    std::snprintf(number, sizeof number, "error %lu", code);
    return number;
  }
  return std::string(text, length);
}

std::string windows_error_text(unsigned long code) { return std::strerror(error_number_for(code)); }

}  // namespace platform

}  // namespace grim
