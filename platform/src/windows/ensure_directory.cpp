#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/output_tree.h"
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

bool platform::ensure_directory(const char* path, std::string& error_text) {
  // Each name of the path as wide_name_for() takes it.
  if (CreateDirectoryW(platform::as_wstring(platform::wide_path_for(path)).c_str(), nullptr)) return true;
  const DWORD code = GetLastError();
  if (code != ERROR_ALREADY_EXISTS) {
    error_text = platform::windows_system_text(code);
    return false;
  }
  // Something bears the name: only a real folder will do, never a reparse
  // point (a symbolic link or junction), even one that leads to a folder.
  // The name itself, without trailing separators.
  std::string name(path);
  while (name.size() > 1 && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  const DWORD attributes = GetFileAttributesW(platform::as_wstring(platform::wide_path_for(name)).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // A name that exists but cannot be looked at (Wine shows a dangling
    // POSIX link so): what the system said about the name is the message.
    error_text = platform::windows_system_text(code);
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error_text = kSymbolicLinkText;
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  error_text = platform::windows_system_text(ERROR_DIRECTORY);  // "The directory name is invalid."
  return false;
}

}  // namespace grim
