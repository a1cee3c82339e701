#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform.h"

namespace grim::platform {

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


// Paths reach the system as UTF-16, each name taken as wide_name_for() says.
std::wstring system_path(const char* path) { return as_wstring(wide_path_for(path)); }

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

std::string windows_error_text(unsigned long code) { return std::strerror(error_number_for(code)); }

CreateResult create_new_file(const char* path, std::FILE*& file, std::string& error_text) {
  // CREATE_NEW fails on any existing name; FILE_FLAG_OPEN_REPARSE_POINT keeps
  // a link at the name from being followed.
  const HANDLE handle = CreateFileW(system_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return CreateResult::name_taken;
    error_text = windows_error_text(code);
    return CreateResult::failed;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    error_text = std::strerror(errno);
    CloseHandle(handle);
    return CreateResult::failed;
  }
  file = ::_fdopen(fd, "wb");
  if (file == nullptr) {
    error_text = std::strerror(errno);
    ::_close(fd);
    return CreateResult::failed;
  }
  return CreateResult::created;
}

bool inspect_name(const char* path, NameKind& kind, FileIdentity& identity, std::string& error_text) {
  const DWORD attributes = GetFileAttributesW(system_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      kind = NameKind::nothing;
      return true;
    }
    error_text = windows_error_text(code);
    return false;
  }
  const bool reparse_point = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !reparse_point ? NameKind::folder : NameKind::other;
  // The object itself, a link not followed.
  identity = {};
  identity_by_handle(path, FILE_FLAG_OPEN_REPARSE_POINT, identity);
  return true;
}

bool follow_name(const char* path, FileIdentity& identity) { return identity_by_handle(path, 0, identity); }

bool remove_name(const char* path, std::string& error_text) {
  const std::wstring name = system_path(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;  // gone already
  // A link to a folder is removed as a folder entry; the folder it names stays.
  const BOOL removed =
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(name.c_str()) : DeleteFileW(name.c_str());
  if (removed) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
  error_text = windows_error_text(code);
  return false;
}

}  // namespace grim::platform
