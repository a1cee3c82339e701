// run_program() on Windows: CreateProcessW with the standard handles set to
// files (standard input the null device), then wait and read the captured
// streams back. The streams go through files rather than pipes: under Wine
// the helper processes of a fresh prefix can inherit a pipe and keep it open,
// and a reader waiting for its end would wait forever.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "test_support.h"

namespace grim::test {
namespace fs = std::filesystem;

namespace {

// How long a program may run before the test gives up on it.
constexpr DWORD kRunTimeoutMilliseconds = 5 * 60 * 1000;

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) throw std::runtime_error("an argument is not valid UTF-8: " + text);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// One argument as the C runtime's command-line parser splits it back out:
// quoted when it is empty or holds a space, tab or quote; backslashes
// doubled where they stand before a quote.
void append_argument(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') line.append(2 * backslashes + 1, L'\\');
    else line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// A handle that closes itself.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) CloseHandle(handle_);
    handle_ = handle;
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// A file the child inherits as one of its standard handles.
HANDLE open_inheritable(const fs::path& path, bool for_writing) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE handle =
      for_writing ? CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                  : CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot open " + path.string() + " for a child's standard stream");
  return handle;
}

// What a text-mode stream received, from the bytes it wrote: each LF went
// out as CR LF, so each CR LF is read back as LF (a CR of the program's own,
// such as the one that ends a system message, stays: its "\r\n" was written
// as "\r\r\n").
std::string without_crlf(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') continue;
    plain += text[at];
  }
  return plain;
}

std::string read_text(const fs::path& path, bool raw_line_ends) {
  const Bytes bytes = read_file(path);
  std::string text(bytes.begin(), bytes.end());
  return raw_line_ends ? text : without_crlf(text);
}

}  // namespace

RunResult run_program(const fs::path& program, const std::vector<std::string>& args,
                      const fs::path& cwd, const RunOptions& options) {
  for (const Descriptor setup : {options.in, options.out, options.err}) {
    if (setup == Descriptor::full_device) throw std::invalid_argument("Windows has no device that refuses writes");
  }
  if (options.file_size_limit != 0) throw std::invalid_argument("Windows has no limit on a process's file size");

  TempDir capture;
  const fs::path out_path = capture / "stdout";
  const fs::path err_path = capture / "stderr";
  const fs::path both_path = capture / "both";

  // A closed descriptor is a process started without that standard handle,
  // as a launcher without a console leaves it.
  Handle in(options.in == Descriptor::closed ? INVALID_HANDLE_VALUE : open_inheritable(L"NUL", false));
  Handle out;
  Handle err;
  if (options.out != Descriptor::closed) out.reset(open_inheritable(options.merge_streams ? both_path : out_path, true));
  if (options.err != Descriptor::closed) {
    if (options.merge_streams && options.out != Descriptor::closed) {
      // "2>&1": one handle, one file position, for both streams.
      HANDLE shared = INVALID_HANDLE_VALUE;
      if (!DuplicateHandle(GetCurrentProcess(), out.get(), GetCurrentProcess(), &shared, 0, TRUE,
                           DUPLICATE_SAME_ACCESS))
        throw std::runtime_error("cannot share standard output with standard error");
      err.reset(shared);
    } else {
      err.reset(open_inheritable(options.merge_streams ? both_path : err_path, true));
    }
  }

  // The program from here, whatever folder it is started in.
  const fs::path program_path = program.has_parent_path() ? fs::absolute(program) : program;
  std::wstring command_line;
  append_argument(command_line, program_path.wstring());
  for (const auto& argument : args) append_argument(command_line, widen(argument));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.get();
  startup.hStdOutput = out.get();
  startup.hStdError = err.get();
  PROCESS_INFORMATION process{};
  const std::wstring cwd_text = cwd.wstring();
  // Wine, busy with many tests at once, now and then fails a start with
  // ERROR_INTERNAL_ERROR; such a start is tried again (a few times, briefly
  // apart). Every other failure is the test's to report.
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(program.has_parent_path() ? program_path.c_str() : nullptr, command_line.data(), nullptr,
                       nullptr, TRUE, 0, nullptr, cwd_text.c_str(), &startup, &process))
      break;
    const DWORD code = GetLastError();
    if (code != ERROR_INTERNAL_ERROR || attempt == 5)
      throw std::runtime_error("cannot start " + program_path.string() + ": error " + std::to_string(code));
    Sleep(200 * attempt);
  }
  Handle process_handle(process.hProcess);
  Handle thread_handle(process.hThread);
  // Our copies of the child's handles go now, so that the files are complete
  // when the child ends.
  in.reset();
  out.reset();
  err.reset();

  if (WaitForSingleObject(process.hProcess, kRunTimeoutMilliseconds) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 255);
    WaitForSingleObject(process.hProcess, INFINITE);
    throw std::runtime_error(program_path.string() + " did not end within five minutes");
  }
  DWORD exit_code = 0;
  GetExitCodeProcess(process.hProcess, &exit_code);

  RunResult result;
  result.exit_code = static_cast<int>(exit_code);
  if (options.merge_streams) {
    if (fs::exists(both_path)) result.both = read_text(both_path, options.raw_line_ends);
  } else {
    if (fs::exists(out_path)) result.out = read_text(out_path, options.raw_line_ends);
    if (fs::exists(err_path)) result.err = read_text(err_path, options.raw_line_ends);
  }
  return result;
}

}  // namespace grim::test
