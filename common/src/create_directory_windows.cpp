#include <windows.h>

#include "common/ensure_directory.h"

namespace grim {

bool create_directory(const char* path, std::string& error_text) {
  if (CreateDirectoryA(path, nullptr)) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS) return true;
  char text[256] = {0};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  error_text = text;  // untrimmed, as the system wrote it; empty when it has no text
  return false;
}

}  // namespace grim
