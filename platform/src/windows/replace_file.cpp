#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/output_tree.h"
#include "platform/replace_file.h"
#include "platform.h"

namespace grim {

namespace {

std::wstring wide(const std::string& path) { return platform::as_wstring(platform::wide_path_for(path)); }

}  // namespace

bool replace_file(const std::string& path, std::span<const std::uint8_t> bytes, const InputFiles* inputs,
                  std::string& error) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    error = std::strerror(EISDIR);
    return false;
  }
  FileIdentity identity;
  if (inputs != nullptr && ((identity_of_name(path.c_str(), identity) && inputs->contains(identity)) ||
                            (identity_of_file(path.c_str(), identity) && inputs->contains(identity)))) {
    error = kInputRefusalText;
    return false;
  }
  const std::size_t slash = path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::random_device seed;
  std::string temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(seed()));
    temporary = folder + "." + name + "." + suffix + ".part";
    file = CreateFileW(wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    error = platform::windows_error_text(GetLastError());
    return false;
  }
  bool written = true;
  while (written && !bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD done = 0;
    if (!WriteFile(file, bytes.data(), piece, &done, nullptr) || done == 0) {
      error = platform::windows_error_text(GetLastError());
      written = false;
    }
    bytes = bytes.subspan(done);
  }
  if (written && !FlushFileBuffers(file)) {
    error = platform::windows_error_text(GetLastError());
    written = false;
  }
  CloseHandle(file);
  if (written && !MoveFileExW(wide(temporary).c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = platform::windows_error_text(GetLastError());
    written = false;
  }
  if (!written) DeleteFileW(wide(temporary).c_str());
  return written;
}

}  // namespace grim
