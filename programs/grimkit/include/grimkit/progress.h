#pragma once

// The progress line of extract on standard error:
//
//   1234 of 5000 entries, 12.3 MiB, 40.2 MiB/s
//
// (entries: those of the inputs taken so far, every file, folder, sound and
// image selected, of those known so far; a FILE's opening is none), redrawn
// in place with a carriage return at most ten times a second and erased at
// the end. It is cut to one column less than the terminal is wide, so that
// it never wraps onto a second line that a carriage return would leave
// behind. Only shown when standard error is a terminal and -q was not given;
// the caller decides that and hands it in as `shown`, with the width.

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

  // `clock` is the steady clock unless a test hands in its own; `columns`
  // is the terminal's width, 0 when unknown (the line is then not cut).
  ProgressLine(grim::Console& console, bool shown, Clock clock = {}, std::size_t columns = 0);

  // More entries are known (an input has been opened and listed).
  void add_total(std::uint64_t entries);
  // One entry taken, `bytes` written for it; redraws when the line is due.
  void entry_done(std::uint64_t bytes);
  // Erases the line (before a message or a written path goes out); the next
  // due redraw brings it back.
  void hide();
  // Erases the line for good.
  void finish();

  // The line as it stands, uncut: "1234 of 5000 entries, 12.3 MiB, 40.2 MiB/s".
  std::string text() const;

 private:
  void draw();

  grim::Console& console_;
  bool shown_;
  Clock clock_;
  std::size_t columns_;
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
