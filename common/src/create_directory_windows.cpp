#include <windows.h>

#include <cstdio>
#include <string>

#include "common/ensure_directory.h"

namespace grim {

namespace {

// The system's text for `code`, untrimmed, as the system wrote it; the code
// as a number when the system has no text for it.
std::string system_text(DWORD code) {
  char text[256] = {0};
  const DWORD length = FormatMessageA(0x1200 /* FROM_SYSTEM | IGNORE_INSERTS */, nullptr, code,
                                      0x0400 /* LANG_USER_DEFAULT */, text, sizeof text, nullptr);
  if (length == 0) {
    char number[32];
    std::snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(code));
    return number;
  }
  return std::string(text, length);
}

}  // namespace

bool create_directory(const char* path, std::string& error_text) {
  if (CreateDirectoryA(path, nullptr)) return true;
  const DWORD code = GetLastError();
  if (code != ERROR_ALREADY_EXISTS) {
    error_text = system_text(code);
    return false;
  }
  // Something bears the name: only a real folder will do, never a reparse
  // point (a symbolic link or junction), even one that leads to a folder.
  // The name itself, without trailing separators.
  std::string name(path);
  while (name.size() > 1 && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error_text = system_text(GetLastError());
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error_text = kSymbolicLinkText;
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  error_text = system_text(ERROR_DIRECTORY);  // "The directory name is invalid."
  return false;
}

}  // namespace grim
