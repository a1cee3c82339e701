#include <windows.h>

#include <algorithm>

#include "disk_tree_system.h"
#include "platform/folder_listing.h"
#include "platform.h"

namespace grim {

namespace {

// A name the system gives, as the UTF-8 text the rest of the program uses.
std::string utf8_of(const wchar_t* name) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string text(static_cast<std::size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name, -1, text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace

bool list_folder(const std::string& path, std::vector<ListedEntry>& entries, std::string& error) {
  entries.clear();
  std::string pattern = path;
  if (!pattern.empty() && pattern.back() != '/' && pattern.back() != '\\') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(platform::as_wstring(platform::wide_path_for(pattern)).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    error = platform::windows_error_text(GetLastError());
    return false;
  }
  do {
    const std::string name = utf8_of(found.cFileName);
    if (name == "." || name == "..") continue;
    ListedKind kind = ListedKind::file;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) kind = ListedKind::other;
    else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) kind = ListedKind::folder;
    const std::uint64_t size =
        kind == ListedKind::file ? (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow : 0;
    entries.push_back({name, kind, size});
  } while (FindNextFileW(search, &found));
  const DWORD code = GetLastError();
  FindClose(search);
  if (code != ERROR_NO_MORE_FILES) {
    error = platform::windows_error_text(code);
    return false;
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return true;
}

// The folder is held without FILE_SHARE_DELETE, so its path names it as
// long as the handle is open: the listing goes by the path.
bool disk::list_held_folder(RawHandle, const std::string& path, std::vector<ListedEntry>& entries,
                            std::string& error) {
  return list_folder(path, entries, error);
}

}  // namespace grim
