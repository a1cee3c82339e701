#pragma once

// Where the program's words go: progress on standard output, errors and
// warnings on standard error. The extraction code writes through this so that
// tests and the fuzz target can capture or drop the text.

#include <string>
#include <string_view>

namespace soundsift {

class Console {
 public:
  virtual ~Console() = default;
  virtual void out(std::string_view text) = 0;
  virtual void err(std::string_view text) = 0;
};

// The process's standard output and standard error. Standard output is
// flushed after every piece, so that an unfinished "Extracting %s..." line
// stands before an error message that follows it on the console.
class StdConsole final : public Console {
 public:
  void out(std::string_view text) override;
  void err(std::string_view text) override;
};

// Keeps everything in two strings.
class CapturedConsole final : public Console {
 public:
  void out(std::string_view text) override { out_text += text; }
  void err(std::string_view text) override { err_text += text; }
  std::string out_text;
  std::string err_text;
};

// Drops everything (fuzzing, benchmarks).
class SilentConsole final : public Console {
 public:
  void out(std::string_view) override {}
  void err(std::string_view) override {}
};

// printf-style formatting into a std::string of the needed length.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string format_text(const char* format, ...);

}  // namespace soundsift
