// The output tree on Windows: the root and every folder below it opened as
// a handle that lets no one delete or rename the folder (no
// FILE_SHARE_DELETE) and checked to be a real folder, not a reparse point,
// and held while anything below it is made. Win32 has no create relative to
// a folder handle; a full path whose every folder below the root is held so
// cannot lead anywhere else.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/output_tree.h"
#include "output_tree_steps.h"
#include "platform.h"

namespace grim {
namespace {

// A path for the system's wide calls: each name as its bytes were meant (valid
// UTF-8, else the ANSI code page), so names from game files keep their text.
std::wstring wide(const std::string& path) { return platform::as_wstring(platform::wide_path_for(path)); }


// How often create_file() clears the name and tries again before it gives
// up: more than once only when someone keeps putting an object there.
constexpr int kCreateAttempts = 4;

// A handle that is closed when it goes.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Closes the handle; false, with GetLastError(), when the close fails.
  bool close() {
    if (!valid()) return true;
    return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0;
  }
  void reset() {
    if (valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& facts) {
  return {facts.dwVolumeSerialNumber, (std::uint64_t{facts.nFileIndexHigh} << 32) | facts.nFileIndexLow};
}

bool is_reparse_point(const BY_HANDLE_FILE_INFORMATION& facts) {
  return (facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool is_folder(const BY_HANDLE_FILE_INFORMATION& facts) {
  return (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Which texts a failure to hold a folder gives: Windows' own, as
// ensure_directory() words them for the folder message of the root and of a
// folder being made, or the C library's, as every file message has them (a
// folder on the way to a file that is missing: "No such file or directory").
enum class Texts { folder, file };

std::string text_for(Texts texts, DWORD code) {
  return texts == Texts::folder ? platform::windows_system_text(code) : platform::windows_error_text(code);
}

// Opens the folder `path` and pins it: while the handle is open the folder
// can be neither deleted nor renamed. Only a real folder will do; for the
// folder message the texts are those of ensure_directory() for the same
// objects.
bool open_folder(const std::string& path, Texts texts, Handle& opened, std::string& error) {
  opened = Handle(CreateFileW(wide(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!opened.valid()) {
    error = text_for(texts, GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION facts{};
  if (GetFileInformationByHandle(opened.get(), &facts) == 0) {
    error = text_for(texts, GetLastError());
  } else if (is_reparse_point(facts)) {
    error = kSymbolicLinkText;
  } else if (!is_folder(facts)) {
    // "The directory name is invalid." for a folder, "Not a directory" on the way to a file
    error = texts == Texts::folder ? platform::windows_system_text(ERROR_DIRECTORY) : std::strerror(ENOTDIR);
  } else {
    return true;
  }
  opened.reset();
  return false;
}

// What bears the name `path` itself, a link not followed.
enum class Found { nothing, facts, failed };
Found look_at(const std::string& path, BY_HANDLE_FILE_INFORMATION& facts, std::string& error) {
  const Handle handle(CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.valid()) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Found::nothing;
    error = platform::windows_error_text(code);
    return Found::failed;
  }
  if (GetFileInformationByHandle(handle.get(), &facts) == 0) {
    error = platform::windows_error_text(GetLastError());
    return Found::failed;
  }
  return Found::facts;
}

// Opens an earlier output to write it again where it is: a plain file with
// no other name that is none of the inputs, checked on the opened handle (a
// link at the name opens as the link itself and is refused). Writing over
// its clusters and cutting off the rest at the close costs less than
// removing the name and making it anew; false leaves the name to the
// replace step.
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

bool open_to_rewrite(const std::string& path, const std::string& name, const InputFiles& inputs, Handle& file,
                     std::uint64_t& old_size) {
  Handle opened(CreateFileW(wide(path).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!opened.valid()) return false;
  BY_HANDLE_FILE_INFORMATION facts{};
  if (GetFileInformationByHandle(opened.get(), &facts) == 0 || is_reparse_point(facts) || is_folder(facts) ||
      facts.nNumberOfLinks != 1 || GetFileType(opened.get()) != FILE_TYPE_DISK || inputs.contains(identity_of(facts)) ||
      !bears_name_as_spelt(opened.get(), name))
    return false;
  file = std::move(opened);
  old_size = (std::uint64_t{facts.nFileSizeHigh} << 32) | facts.nFileSizeLow;
  return true;
}

}  // namespace

struct DiskTree::Handles {
  Handle root;
  std::string root_path;  // as given, without trailing separators
  // The chain of folders from the root down to the folder in use, by name,
  // each held open; the next file in the same folder reuses it.
  std::vector<std::pair<std::string, Handle>> chain;
  Handle file;
  bool file_failed = false;  // a write to the open file failed
  std::string file_error;    // what that write said
  // An earlier output written again in place holds its old bytes behind
  // what this run writes until the close cuts them off.
  std::uint64_t file_written = 0;
  std::uint64_t file_old_size = 0;

  // The full path of the first `count` components below the root.
  std::string path_of(const std::vector<std::string_view>& components, std::size_t count) const {
    std::string path = root_path;
    for (std::size_t i = 0; i < count; ++i) {
      path += '\\';
      path += components[i];
    }
    return path;
  }

  // Holds every folder of the first `count` components, opening what the
  // chain does not hold yet. False with `error` when one is missing or is
  // not a real folder.
  bool hold(const std::vector<std::string_view>& components, std::size_t count, Texts texts, std::string& error) {
    std::size_t kept = 0;
    while (kept < chain.size() && kept < count && chain[kept].first == components[kept]) ++kept;
    chain.resize(kept);
    for (std::size_t i = kept; i < count; ++i) {
      Handle opened;
      if (!open_folder(path_of(components, i + 1), texts, opened, error)) return false;
      chain.emplace_back(std::string(components[i]), std::move(opened));
    }
    return true;
  }

  void drop_file() {
    file.reset();
    file_failed = false;
    file_error.clear();
    file_written = 0;
    file_old_size = 0;
  }
};

DiskTree::DiskTree() : handles_(std::make_unique<Handles>()) {}
DiskTree::~DiskTree() = default;

bool DiskTree::open(const std::string& root_path, bool make_parents, const InputFiles* inputs,
                    std::string& error) {
  handles_->drop_file();
  handles_->chain.clear();
  handles_->root.reset();
  inputs_ = inputs != nullptr ? *inputs : InputFiles();

  std::string path = root_path;
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  if (make_parents) {
    // Every folder on the way, through the user's own path as it resolves;
    // a step that fails shows in the root's own creation below.
    for (std::size_t at = path.find_first_of("/\\", 1); at != std::string::npos;
         at = path.find_first_of("/\\", at + 1)) {
      if (path[at - 1] == '/' || path[at - 1] == '\\' || path[at - 1] == ':') continue;
      CreateDirectoryW(wide(path.substr(0, at)).c_str(), nullptr);
    }
  }
  if (!platform::ensure_directory(path.c_str(), error)) return false;
  if (!open_folder(path, Texts::folder, handles_->root, error)) return false;
  handles_->root_path = path;
  return true;
}

bool DiskTree::make_folder(std::string_view relative, std::string& error) {
  std::vector<std::string_view> components;
  if (!tree_steps::folder_components(relative, handles_->root.valid(), components, error)) return false;
  if (components.empty()) return true;
  if (!handles_->hold(components, components.size() - 1, Texts::folder, error)) return false;
  const std::string path = handles_->path_of(components, components.size());
  if (!platform::ensure_directory(path.c_str(), error)) return false;
  Handle opened;
  if (!open_folder(path, Texts::folder, opened, error)) return false;
  handles_->chain.emplace_back(std::string(components.back()), std::move(opened));
  return true;
}

bool DiskTree::create_file(std::string_view relative, std::string& error) {
  handles_->drop_file();
  std::vector<std::string_view> components;
  if (!tree_steps::file_components(relative, handles_->root.valid(), components, error)) return false;
  if (!handles_->hold(components, components.size() - 1, Texts::file, error)) return false;
  const std::string path = handles_->path_of(components, components.size());

  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    // CREATE_NEW fails on any existing name; FILE_FLAG_OPEN_REPARSE_POINT
    // keeps a link at the name from being followed.
    Handle created(CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (created.valid()) {
      handles_->file = std::move(created);
      return true;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      error = platform::windows_error_text(code);
      return false;
    }
    if (open_to_rewrite(path, std::string(components.back()), inputs_, handles_->file, handles_->file_old_size))
      return true;
    // Something else bears the name: look at it, never through it.
    BY_HANDLE_FILE_INFORMATION facts{};
    const Found found = look_at(path, facts, error);
    if (found == Found::failed) return false;
    if (found == Found::nothing) continue;  // gone meanwhile
    // A folder, or a link or junction to one: never removed, whatever it
    // leads to.
    if (!tree_steps::may_replace(is_folder(facts), identity_of(facts), inputs_, error)) return false;
    // A file link, a file with other names, an earlier output that would
    // not open for writing: the name is cleared and made anew.
    if (DeleteFileW(wide(path).c_str()) == 0) {
      const DWORD failure = GetLastError();
      if (failure != ERROR_FILE_NOT_FOUND && failure != ERROR_PATH_NOT_FOUND) {
        error = platform::windows_error_text(failure);
        return false;
      }
    }
  }
  error = std::strerror(EEXIST);
  return false;
}

bool DiskTree::write(std::span<const std::uint8_t> bytes, std::string& error) {
  Handles& h = *handles_;
  if (!h.file.valid()) {
    error = std::strerror(EBADF);
    return false;
  }
  if (h.file_failed) {
    error = h.file_error;
    return false;
  }
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    const bool wrote = WriteFile(h.file.get(), bytes.data(), chunk, &written, nullptr) != 0;
    if (!wrote || written == 0) {
      // A write that takes nothing and says nothing: the disk is full.
      h.file_error = !wrote ? platform::windows_error_text(GetLastError()) : std::strerror(ENOSPC);
      h.file_failed = true;
      error = h.file_error;
      return false;
    }
    bytes = bytes.subspan(written);
    h.file_written += written;
  }
  return true;
}

bool DiskTree::close_file(std::string& error) {
  Handles& h = *handles_;
  if (!h.file.valid()) {
    error = std::strerror(EBADF);
    return false;
  }
  bool failed = h.file_failed;
  std::string failure = h.file_error;
  // The old bytes of a file written again in place end where this run's end.
  if (h.file_old_size > h.file_written) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(h.file_written);
    const bool cut = SetFilePointerEx(h.file.get(), end, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(h.file.get()) != 0;
    if (!cut && !failed) {
      failed = true;
      failure = platform::windows_error_text(GetLastError());
    }
  }
  const bool closed = h.file.close();
  const DWORD close_error = closed ? 0 : GetLastError();
  h.drop_file();
  if (failed) {
    error = failure;
    return false;
  }
  if (!closed) {
    error = platform::windows_error_text(close_error);
    return false;
  }
  return true;
}

}  // namespace grim
