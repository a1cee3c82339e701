#include <windows.h>

#include <string>

#include "platform/file_identity.h"
#include "platform.h"

namespace grim {

namespace {

// Paths reach the system as UTF-16, each name taken as wide_name_for() says.
std::wstring system_path(const char* path) { return platform::as_wstring(platform::wide_path_for(path)); }

// The volume and file number of what `path` names; `flags` says whether a
// final link is followed. BACKUP_SEMANTICS lets a folder open.
bool identity_by_handle(const char* path, DWORD flags, FileIdentity& identity) {
  const HANDLE handle = CreateFileW(system_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool found = GetFileInformationByHandle(handle, &information) != 0;
  if (found)
    identity = {information.dwVolumeSerialNumber,
                (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
  CloseHandle(handle);
  return found;
}

}  // namespace

bool identity_of_name(const char* path, FileIdentity& identity) {
  if (GetFileAttributesW(system_path(path).c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  // The object itself, a link not followed. A name the system lists but will
  // not open for its number still bears something: it counts, unnumbered.
  identity = {};
  identity_by_handle(path, FILE_FLAG_OPEN_REPARSE_POINT, identity);
  return true;
}

bool identity_of_file(const char* path, FileIdentity& identity) { return identity_by_handle(path, 0, identity); }

}  // namespace grim
