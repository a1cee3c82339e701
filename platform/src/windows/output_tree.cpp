// The disk tree's system calls on Windows: the root and every folder below
// it opened as a handle that lets no one delete or rename the folder (no
// FILE_SHARE_DELETE) and checked to be a real folder, not a reparse point,
// and held while anything below it is made. Win32 has no create relative to
// a folder handle; a full path whose every folder below the root is held so
// cannot lead anywhere else.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "disk_tree_system.h"
#include "platform/folder_listing.h"
#include "platform/input_file.h"
#include "platform/output_tree.h"
#include "platform.h"

namespace grim::disk {
namespace {

// A path for the system's wide calls: each name as its bytes were meant (valid
// UTF-8, else the ANSI code page), so names from game files keep their text.
std::wstring wide(const std::string& path) { return platform::as_wstring(platform::wide_path_for(path)); }

HANDLE handle_of(RawHandle handle) { return reinterpret_cast<HANDLE>(handle); }
RawHandle raw_of(HANDLE handle) { return reinterpret_cast<RawHandle>(handle); }

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& facts) {
  return {facts.dwVolumeSerialNumber, (std::uint64_t{facts.nFileIndexHigh} << 32) | facts.nFileIndexLow};
}

bool is_reparse_point(const BY_HANDLE_FILE_INFORMATION& facts) {
  return (facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool is_folder(const BY_HANDLE_FILE_INFORMATION& facts) {
  return (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Windows' own text, as ensure_directory() words it for the folder message
// of the root and of a folder being made, or the C library's, as every file
// message has it (a folder on the way to a file that is missing: "No such
// file or directory").
std::string text_for(Reach reach, DWORD code) {
  return reach == Reach::file ? platform::windows_error_text(code) : platform::windows_system_text(code);
}

// True when the file open as `file` bears `name` spelt as it is: a folder on
// Windows ignores case, and writing "A.h" again in place for "a.h" would
// keep the old spelling where a new file bears the new one.
bool bears_name_as_spelt(HANDLE file, const std::string& name) {
  std::vector<unsigned char> block(sizeof(FILE_NAME_INFO) + 32768 * sizeof(WCHAR));
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(block.data());
  if (GetFileInformationByHandleEx(file, FileNameInfo, info, static_cast<DWORD>(block.size())) == 0) return false;
  const std::wstring_view path(info->FileName, info->FileNameLength / sizeof(WCHAR));
  const std::size_t separator = path.find_last_of(L"\\/");
  const std::wstring_view stored = separator == std::wstring_view::npos ? path : path.substr(separator + 1);
  return stored == platform::as_wstring(platform::wide_name_for(name));
}

}  // namespace

const RawHandle kCurrentFolder = kNoHandle;  // every call takes the whole path
const char kSeparator = '\\';

bool close_handle(RawHandle handle, std::string& error) {
  if (CloseHandle(handle_of(handle)) != 0) return true;
  error = platform::windows_error_text(GetLastError());
  return false;
}

bool duplicate_handle(RawHandle handle, RawHandle& copy, std::string& error) {
  HANDLE duplicate = nullptr;
  if (DuplicateHandle(GetCurrentProcess(), handle_of(handle), GetCurrentProcess(), &duplicate, 0, FALSE,
                      DUPLICATE_SAME_ACCESS) == 0) {
    error = platform::windows_error_text(GetLastError());
    return false;
  }
  copy = reinterpret_cast<RawHandle>(duplicate);
  return true;
}

bool make_parents(const std::string& path, std::string&) {
  // A step that fails shows in the root's own creation after this.
  for (std::size_t at = path.find_first_of("/\\", 1); at != std::string::npos; at = path.find_first_of("/\\", at + 1)) {
    if (path[at - 1] == '/' || path[at - 1] == '\\' || path[at - 1] == ':') continue;
    CreateDirectoryW(wide(path.substr(0, at)).c_str(), nullptr);
  }
  return true;
}

bool ensure_directory(const Place& place, std::string& error) {
  if (CreateDirectoryW(wide(place.path).c_str(), nullptr)) return true;
  const DWORD code = GetLastError();
  if (code != ERROR_ALREADY_EXISTS) {
    error = platform::windows_system_text(code);
    return false;
  }
  // Something bears the name: only a real folder will do, never a reparse
  // point (a symbolic link or junction), even one that leads to a folder.
  const DWORD attributes = GetFileAttributesW(wide(place.path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // A name that exists but cannot be looked at (Wine shows a dangling
    // POSIX link so): what the system said about the name is the message.
    error = platform::windows_system_text(code);
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error = kSymbolicLinkText;
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  error = platform::windows_system_text(ERROR_DIRECTORY);  // "The directory name is invalid."
  return false;
}

// The folder is pinned: while the handle is open it can be neither deleted
// nor renamed.
bool open_folder(const Place& place, Reach reach, Handle& opened, std::string& error) {
  opened = Handle(raw_of(CreateFileW(wide(place.path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
  if (!opened.valid()) {
    error = text_for(reach, GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION facts{};
  if (GetFileInformationByHandle(handle_of(opened.get()), &facts) == 0) {
    error = text_for(reach, GetLastError());
  } else if (is_reparse_point(facts)) {
    error = kSymbolicLinkText;
  } else if (!is_folder(facts)) {
    // "The directory name is invalid." for a folder, "Not a directory" on the way to a file
    error = reach == Reach::file ? std::strerror(ENOTDIR) : platform::windows_system_text(ERROR_DIRECTORY);
  } else {
    return true;
  }
  opened.reset();
  return false;
}

Made create_new_file(const Place& place, Handle& file, std::string& error) {
  // CREATE_NEW fails on any existing name; FILE_FLAG_OPEN_REPARSE_POINT
  // keeps a link at the name from being followed.
  file = Handle(raw_of(CreateFileW(wide(place.path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
  if (file.valid()) return Made::created;
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return Made::exists;
  error = platform::windows_error_text(code);
  return Made::failed;
}

Found look_at(const Place& place, std::string& error) {
  Found found;
  const Handle handle(raw_of(CreateFileW(wide(place.path).c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                         nullptr)));
  BY_HANDLE_FILE_INFORMATION facts{};
  if (!handle.valid()) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return found;
    error = platform::windows_error_text(code);
    found.kind = Found::Kind::failed;
    return found;
  }
  if (GetFileInformationByHandle(handle_of(handle.get()), &facts) == 0) {
    error = platform::windows_error_text(GetLastError());
    found.kind = Found::Kind::failed;
    return found;
  }
  // A folder, or a link or junction to one.
  found.kind = Found::Kind::object;
  found.is_folder = is_folder(facts);
  found.identity = identity_of(facts);
  found.may_rewrite = true;  // open_to_rewrite looks at the opened file itself
  return found;
}

// Writing over the clusters of an earlier output and cutting off the rest
// at the close costs less than removing the name and making it anew. A link
// at the name opens as the link itself and is refused.
bool open_to_rewrite(const Place& place, const InputFiles& inputs, Handle& file, std::uint64_t& old_size) {
  Handle opened(raw_of(CreateFileW(wide(place.path).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr)));
  if (!opened.valid()) return false;
  const HANDLE handle = handle_of(opened.get());
  BY_HANDLE_FILE_INFORMATION facts{};
  if (GetFileInformationByHandle(handle, &facts) == 0 || is_reparse_point(facts) || is_folder(facts) ||
      facts.nNumberOfLinks != 1 || GetFileType(handle) != FILE_TYPE_DISK || inputs.contains(identity_of(facts)) ||
      !bears_name_as_spelt(handle, place.name))
    return false;
  file = std::move(opened);
  old_size = (std::uint64_t{facts.nFileSizeHigh} << 32) | facts.nFileSizeLow;
  return true;
}

bool remove_file(const Place& place, std::string& error) {
  if (DeleteFileW(wide(place.path).c_str()) != 0) return true;
  const DWORD failure = GetLastError();
  if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) return true;
  error = platform::windows_error_text(failure);
  return false;
}

bool write_some(RawHandle file, std::span<const std::uint8_t> bytes, std::size_t& written, std::string& error) {
  const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
  DWORD wrote = 0;
  if (WriteFile(handle_of(file), bytes.data(), chunk, &wrote, nullptr) == 0) {
    error = platform::windows_error_text(GetLastError());
    return false;
  }
  written = wrote;
  return true;
}

bool cut_file(RawHandle file, std::uint64_t size, std::string& error) {
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  if (SetFilePointerEx(handle_of(file), end, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(handle_of(file)) != 0)
    return true;
  error = platform::windows_error_text(GetLastError());
  return false;
}

// --- reading a tree

// The root is followed as the user's path leads, and pinned like every
// folder below it. A root that will not open as a folder gets the text its
// listing gives, as every folder message of a tree being read has it.
bool open_input_root(const std::string& path, Handle& opened, std::string& error) {
  // "C:" alone is the drive's current folder; the listing takes it for the
  // drive's root, as "C:\" is.
  const std::string folder = !path.empty() && path.back() == ':' ? path + "\\" : path;
  opened = Handle(raw_of(CreateFileW(wide(folder).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
  const DWORD code = opened.valid() ? ERROR_SUCCESS : GetLastError();
  BY_HANDLE_FILE_INFORMATION facts{};
  if (opened.valid() && GetFileInformationByHandle(handle_of(opened.get()), &facts) != 0 && is_folder(facts))
    return true;
  opened.reset();
  std::vector<ListedEntry> ignored;
  if (list_folder(path, ignored, error)) error = platform::windows_error_text(code != ERROR_SUCCESS ? code : ERROR_DIRECTORY);
  return false;
}

// FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction at the name as
// itself, which the check on the handle then refuses.
ReadOpen open_to_read(const Place& place, Handle& file, std::string& error) {
  file = Handle(raw_of(CreateFileW(wide(place.path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
  if (!file.valid()) {
    error = platform::windows_error_text(GetLastError());
    return ReadOpen::failed;
  }
  BY_HANDLE_FILE_INFORMATION facts{};
  if (GetFileInformationByHandle(handle_of(file.get()), &facts) != 0 && is_reparse_point(facts)) {
    file.reset();
    return ReadOpen::link;
  }
  return ReadOpen::opened;
}

bool facts_of(RawHandle file, HeldFacts& facts, std::string& error) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle_of(file), &information) == 0) {
    error = platform::windows_error_text(GetLastError());
    return false;
  }
  facts.kind = is_folder(information)                       ? HeldFacts::Kind::folder
               : GetFileType(handle_of(file)) == FILE_TYPE_DISK ? HeldFacts::Kind::regular
                                                               : HeldFacts::Kind::other;
  facts.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  facts.identity = identity_of(information);
  return true;
}

bool read_at(RawHandle file, std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got,
             std::string& error) {
  const DWORD chunk = into.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(into.size());
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  if (ReadFile(handle_of(file), into.data(), chunk, &read, &at) == 0) {
    const DWORD code = GetLastError();
    if (code != ERROR_HANDLE_EOF) {
      error = platform::windows_error_text(code);
      return false;
    }
  }
  got = read;
  return true;
}

}  // namespace grim::disk
