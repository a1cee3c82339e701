#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/output_tree.h"
#include "platform/replace_file.h"
#include "file_stream.h"
#include "platform.h"

namespace grim {

namespace {

std::wstring wide(const std::string& path) { return platform::as_wstring(platform::wide_path_for(path)); }

// --- the temporary file on Ctrl+C, Ctrl+Break and the console's close

// The one temporary file being written, for the console's control handler,
// which the system runs on a thread of its own: the open file while it is
// written (marked to go at its close, since the open handle shares nothing
// and no one else can delete it), then its name until it is moved.
std::mutex pending_lock;
HANDLE pending_file = INVALID_HANDLE_VALUE;
std::wstring pending_path;

BOOL WINAPI remove_temporary(DWORD) {
  const std::lock_guard<std::mutex> hold(pending_lock);
  if (pending_file != INVALID_HANDLE_VALUE) {
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    SetFileInformationByHandle(pending_file, FileDispositionInfo, &dispose, sizeof dispose);
  } else if (!pending_path.empty()) {
    DeleteFileW(pending_path.c_str());
  }
  return FALSE;  // the next handler, in the end the system's own, ends the process
}

// The handler in place while it lives.
class TemporaryGuard {
 public:
  TemporaryGuard() { SetConsoleCtrlHandler(remove_temporary, TRUE); }
  ~TemporaryGuard() {
    SetConsoleCtrlHandler(remove_temporary, FALSE);
    const std::lock_guard<std::mutex> hold(pending_lock);
    pending_file = INVALID_HANDLE_VALUE;
    pending_path.clear();
  }
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;

  // The new file at `path`, the pending temporary from now on; on failure
  // GetLastError() says why.
  HANDLE create(const std::wstring& path) {
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD code = ERROR_SUCCESS;
    {
      const std::lock_guard<std::mutex> hold(pending_lock);
      file = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      code = GetLastError();
      if (file != INVALID_HANDLE_VALUE) {
        pending_file = file;
        pending_path = path;
      }
    }
    SetLastError(code);
    return file;
  }
  void close(HANDLE file) {
    const std::lock_guard<std::mutex> hold(pending_lock);
    CloseHandle(file);
    pending_file = INVALID_HANDLE_VALUE;
  }
  // Moves the temporary over `path`: ERROR_SUCCESS, or why it failed.
  DWORD move_over(const std::wstring& temporary, const std::wstring& path) {
    const std::lock_guard<std::mutex> hold(pending_lock);
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return GetLastError();
    pending_path.clear();
    return ERROR_SUCCESS;
  }
  void remove(const std::wstring& temporary) {
    const std::lock_guard<std::mutex> hold(pending_lock);
    DeleteFileW(temporary.c_str());
    pending_path.clear();
  }
};

// Whether `path`, or what it leads to, is one of `inputs`.
bool names_an_input(const std::string& path, const InputFiles* inputs) {
  FileIdentity identity;
  return inputs != nullptr && ((identity_of_name(path.c_str(), identity) && inputs->contains(identity)) ||
                               (identity_of_file(path.c_str(), identity) && inputs->contains(identity)));
}

// The temporary's stream: every piece written at its offset with WriteFile
// and an OVERLAPPED position (the handle is not opened for overlapped work,
// so each call completes before it returns).
class TemporaryStream final : public platform::BufferedFileStream {
 public:
  explicit TemporaryStream(HANDLE file) : file_(file) {}

 private:
  bool write_at_offset(std::uint64_t offset, std::span<const std::uint8_t> bytes, std::string& error) override {
    while (!bytes.empty()) {
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(offset);
      at.OffsetHigh = static_cast<DWORD>(offset >> 32);
      DWORD done = 0;
      if (!WriteFile(file_, bytes.data(), piece, &done, &at) || done == 0) {
        error = platform::windows_error_text(GetLastError());
        return false;
      }
      bytes = bytes.subspan(done);
      offset += done;
    }
    return true;
  }

  HANDLE file_;
};

}  // namespace

bool replace_file(const std::string& path, std::span<const std::uint8_t> bytes, const InputFiles* inputs,
                  std::string& error) {
  return replace_file_by(path, [bytes](FileStream& stream) { return stream.write(bytes); }, inputs, error);
}

bool replace_file_by(const std::string& path, const FileFill& fill, const InputFiles* inputs, std::string& error) {
  error.clear();
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    error = std::strerror(EISDIR);
    return false;
  }
  if (names_an_input(path, inputs)) {
    error = kInputRefusalText;
    return false;
  }
  const std::size_t slash = path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  TemporaryGuard guard;
  std::random_device seed;
  std::string temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(seed()));
    temporary = folder + "." + name + "." + suffix + ".part";
    file = guard.create(wide(temporary));
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    error = platform::windows_error_text(GetLastError());
    return false;
  }
  TemporaryStream stream(file);
  bool written = fill(stream) && stream.flush();
  if (!written) error = stream.error();
  // The bytes are on the disk before the name moves to them: a crash or a
  // power cut soon after the move must leave the old file or the whole new
  // one under the name, never a file the disk holds only part of. No test
  // can cut the power.
  if (written && !FlushFileBuffers(file)) {
    error = platform::windows_error_text(GetLastError());
    written = false;
  }
  guard.close(file);
  // `fill` may have read more inputs (a streamed archive reads its files as
  // it writes): the name is looked at once more, so none is ever replaced.
  if (written && names_an_input(path, inputs)) {
    error = kInputRefusalText;
    written = false;
  }
  if (written) {
    const DWORD code = guard.move_over(wide(temporary), wide(path));
    if (code != ERROR_SUCCESS) {
      error = platform::windows_error_text(code);
      written = false;
    }
  }
  if (!written) guard.remove(wide(temporary));
  return written;
}

}  // namespace grim
