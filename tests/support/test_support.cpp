#include "test_support.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <stdexcept>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#define GRIM_GETPID _getpid
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#define GRIM_GETPID ::getpid
#endif

namespace grim::test {
namespace fs = std::filesystem;

namespace {

// A death test runs its test again in a child process up to the statement,
// which ends with _Exit: the TempDirs made on the way would never be removed.
// So the folder of the newest live TempDir is handed to every started
// process in this variable, and a process that found it set when it began
// makes its TempDirs in there: the waiting parent removes them with its own.
#if defined(_WIN32)
constexpr const wchar_t* kParentFolderVariable = L"GRIM_TEST_PARENT_TEMP_DIR";
#else
constexpr const char* kParentFolderVariable = "GRIM_TEST_PARENT_TEMP_DIR";
#endif

// The folders of this process's live TempDirs, newest last.
std::mutex& live_folders_lock() {
  static std::mutex lock;
  return lock;
}

std::vector<fs::path>& live_folders() {
  static std::vector<fs::path> folders;
  return folders;
}

void set_parent_folder_variable(const fs::path* folder) {
#if defined(_WIN32)
  _wputenv_s(kParentFolderVariable, folder != nullptr ? folder->c_str() : L"");
#else
  if (folder != nullptr)
    ::setenv(kParentFolderVariable, folder->c_str(), 1);
  else
    ::unsetenv(kParentFolderVariable);
#endif
}

// The folder handed down by the parent process, read before this process
// sets the variable itself; empty when there is none.
fs::path inherited_parent_folder() {
#if defined(_WIN32)
  const wchar_t* given = _wgetenv(kParentFolderVariable);
#else
  const char* given = std::getenv(kParentFolderVariable);
#endif
  std::error_code error;
  if (given == nullptr || given[0] == 0 || !fs::is_directory(given, error)) return {};
  return fs::path(given);
}

// Where this process's TempDirs go: in the parent's folder when it handed
// one down, else in the system's temporary folder.
fs::path temp_dir_base() {
  static const fs::path inherited = inherited_parent_folder();
  return inherited.empty() ? fs::temp_directory_path() : inherited;
}

}  // namespace

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const std::lock_guard<std::mutex> hold(live_folders_lock());
  const fs::path base = temp_dir_base();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = base / ("grim-test-" + std::to_string(GRIM_GETPID()) + "-" +
                                 std::to_string(counter++) + "-" + std::to_string(random()));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = candidate;
      live_folders().push_back(path_);
      set_parent_folder_variable(&live_folders().back());
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  {
    const std::lock_guard<std::mutex> hold(live_folders_lock());
    auto& folders = live_folders();
    folders.erase(std::remove(folders.begin(), folders.end(), path_), folders.end());
    set_parent_folder_variable(folders.empty() ? nullptr : &folders.back());
  }
  std::error_code error;
  // Tests may leave folders without write permission behind; open them first.
  for (auto it = fs::recursive_directory_iterator(path_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(path_, error);
}

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // Binary mode keeps CR LF pairs as they are, so comparisons see the exact bytes.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // One check covers both steps: a stream that failed to open also fails the write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const fs::path& path, const std::string& text) {
  write_file(path, Bytes(text.begin(), text.end()));
}

std::vector<std::string> list_tree(const fs::path& root) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Forward slashes on every platform let one expected list serve all: a folder a holding x
    // gives "a/" and "a/x".
    std::string name = fs::relative(entry.path(), root).generic_string();
    if (entry.is_directory()) name += "/";
    entries.push_back(name);
  }
  // Directory iteration has no specified order.
  std::sort(entries.begin(), entries.end());
  return entries;
}

#if defined(_WIN32)
std::string system_text(unsigned long code) {
  char text[256] = {0};
  // Inserts are ignored because no arguments are passed for them. The returned length leaves out
  // the closing zero and is 0 on failure, which gives an empty string.
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  return std::string(text, length);
}

std::string missing_parent_text() { return system_text(ERROR_PATH_NOT_FOUND); }
std::string file_at_folder_name_text() { return system_text(ERROR_DIRECTORY); }
#else
std::string missing_parent_text() { return "No such file or directory"; }
std::string file_at_folder_name_text() { return "Not a directory"; }
#endif

std::size_t CutSource::read_at(std::uint64_t offset, std::span<std::uint8_t> into) {
  // The source ends at the cut or at the real end, whichever comes first. With 10 bytes cut at 6,
  // a read of 4 at offset 4 returns 2, and one at offset 6 returns 0.
  const std::uint64_t end = std::min<std::uint64_t>(cut_at_, bytes_.size());
  // Must come before the subtraction below, which would wrap around for an offset past the end.
  if (offset >= end) return 0;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), end - offset));
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
  return count;
}

bool have_command(const std::string& command) {
#if defined(_WIN32)
  const std::string probe = "where /q \"" + command + "\"";
#else
  const std::string probe = "command -v '" + command + "' >/dev/null 2>&1";
#endif
  return std::system(probe.c_str()) == 0;
}

#if !defined(_WIN32)
NonRegularInputs::NonRegularInputs(const fs::path& dir, const std::string& extension) {
  const std::string fifo = "fifo" + extension;
  const std::string fed = "fed_fifo" + extension;
  const std::string socket_name = "socket" + extension;
  if (::mkfifo((dir / fifo).c_str(), 0600) != 0 || ::mkfifo((dir / fed).c_str(), 0600) != 0)
    throw std::runtime_error("mkfifo failed");
  // Opened for reading and writing, the FIFO has a writer without waiting
  // for a reader (Linux).
  writer_ = ::open((dir / fed).c_str(), O_RDWR | O_CLOEXEC);
  // The few bytes fit in the pipe's buffer, so the write returns without a reader. As writer_
  // stays open, a reader gets these bytes but no end of file.
  if (writer_ < 0 || ::write(writer_, "SHPSFKNL", 8) != 8) throw std::runtime_error("cannot feed the FIFO");
  names = {fifo, fed, "/dev/null"};
  const std::string socket_path = (dir / socket_name).string();
  sockaddr_un address{};
  // Strictly less leaves room for the closing zero copied below. If the folder's path is too long,
  // the socket is left out and names keeps three entries.
  if (socket_path.size() < sizeof address.sun_path) {
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket_, 1) != 0)
      throw std::runtime_error("cannot make the socket");
    names.push_back(socket_name);
  }
}

// Closes the descriptors only; the FIFOs and the socket's name stay in the folder until its owner
// removes them.
NonRegularInputs::~NonRegularInputs() {
  if (writer_ >= 0) ::close(writer_);
  if (socket_ >= 0) ::close(socket_);
}
#endif

}  // namespace grim::test
