#pragma once

// The progress line of extract on standard error:
//
//   1234 of 5000 files, 12.3 MiB, 40.2 MiB/s
//
// (files: the entries of the inputs taken so far of those known so far),
// redrawn in place with a carriage return at most ten times a second and
// erased at the end. Only shown when standard error is a terminal and -q was
// not given; the caller decides that and hands it in as `shown`.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/console.h"

namespace grimkit {

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kRedrawInterval{100};

  // `clock` is the steady clock unless a test hands in its own.
  ProgressLine(grim::Console& console, bool shown, Clock clock = {});

  // More files are known (an input has been opened and listed).
  void add_total(std::uint64_t files);
  // One file taken, `bytes` written for it; redraws when the line is due.
  void file_done(std::uint64_t bytes);
  // Erases the line (before a message or a written path goes out); the next
  // due redraw brings it back.
  void hide();
  // Erases the line for good.
  void finish();

  // The line as it stands: "1234 of 5000 files, 12.3 MiB, 40.2 MiB/s".
  std::string text() const;

 private:
  void draw();

  grim::Console& console_;
  bool shown_;
  Clock clock_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point last_draw_;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t bytes_ = 0;
  std::size_t drawn_width_ = 0;  // characters on the terminal now; 0: nothing drawn
  bool finished_ = false;
};

// "512 B", "12.3 KiB", "4.0 MiB", "1.2 GiB".
std::string byte_amount(double bytes);

}  // namespace grimkit
