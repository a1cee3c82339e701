#include <windows.h>

#include <cstdio>
#include <string>

#include "common/ensure_directory.h"
#include "platform.h"

namespace grim {

namespace platform {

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

}  // namespace platform

bool create_directory(const char* path, std::string& error_text) {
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
