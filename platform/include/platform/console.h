#pragma once

// Where a program's words go: banners, progress and closing lines on standard
// output, usage texts, errors and warnings on standard error. Every core
// writes through a Console, never through printf, so that
// - the process form flushes standard output before anything goes to standard
//   error, and a log made with "> log 2>&1" reads in the order things happened;
// - tests capture the text (each stream alone and both as one stream) and
//   fuzz targets drop it.

#include <string>
#include <string_view>

#include "bytes/text.h"

// Lets the compiler check printf-style formats and arguments. MinGW's own
// archetype is the old Microsoft one, which knows no "%zu"; the library is
// built with the C99 formatting there, so check against that.

namespace grim {

class Console {
 public:
  virtual ~Console() = default;
  virtual void out(std::string_view text) = 0;
  virtual void err(std::string_view text) = 0;
  // Pushes out what out() has buffered (an unfinished progress line before a
  // long step, say). Only the process's console buffers anything.
  virtual void flush_out() {}

  // printf-style forms of out() and err().
  GRIM_PRINTF_FORMAT(2, 3) void outf(const char* format, ...);
  GRIM_PRINTF_FORMAT(2, 3) void errf(const char* format, ...);
};

// The process's standard output and standard error. err() flushes standard
// output first; otherwise standard output stays buffered until flush_out().
class StdConsole final : public Console {
 public:
  void out(std::string_view text) override;
  void err(std::string_view text) override;
  void flush_out() override;
};

// The one StdConsole of the process, for code that has no Console handed to
// it (the exit check of standard output, say).
StdConsole& standard_console();

// Hands everything to `inner` and pushes standard output out after each
// out(), so that a log that standard output goes to shows each progress line
// as it is printed, not when the run ends (or never, should it be killed).
class FlushingConsole final : public Console {
 public:
  explicit FlushingConsole(Console& inner) : inner_(inner) {}
  void out(std::string_view text) override {
    inner_.out(text);
    inner_.flush_out();
  }
  void err(std::string_view text) override { inner_.err(text); }
  void flush_out() override { inner_.flush_out(); }

 private:
  Console& inner_;
};

// Keeps everything: each stream alone and both in the order written.
class CapturedConsole final : public Console {
 public:
  void out(std::string_view text) override {
    out_text += text;
    both_text += text;
  }
  void err(std::string_view text) override {
    err_text += text;
    both_text += text;
  }
  std::string out_text;
  std::string err_text;
  std::string both_text;
};

// Drops everything (fuzz targets, benchmarks).
class SilentConsole final : public Console {
 public:
  void out(std::string_view) override {}
  void err(std::string_view) override {}
};

}  // namespace grim
