/*
 * Keeps one status line on the console, overwritten in place while entries are worked through.
 * add_total and entry_done feed the counters, and a finished entry triggers a drawing once enough
 * time has passed since the last. draw and hide share the width last drawn, which tells them how
 * many old characters to blank out; finish wipes the line and ends the drawing.
 */
#include "grimkit/progress.h"

#include <algorithm>

namespace grimkit {

std::string byte_amount(double bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return grim::format_text("%.0f B", bytes);
  int unit = -1;
  // The index goes up with each division: 1536 becomes 1.5 at index 0, KiB. Stopping at 3 keeps
  // larger amounts in TiB and the index inside kUnits.
  while (bytes >= 1024 && unit < 3) {
    bytes /= 1024;
    ++unit;
  }
  return grim::format_text("%.1f %s", bytes, kUnits[unit]);
}

ProgressLine::ProgressLine(grim::Console& console, bool shown, Clock clock, std::size_t columns)
    : console_(console),
      shown_(shown),
      clock_(clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); }),
      columns_(columns) {
  started_ = clock_();
  last_draw_ = started_;  // the first drawing waits one interval, so quick runs show nothing
}

void ProgressLine::add_total(std::uint64_t entries) { total_ += entries; }

void ProgressLine::entry_done(std::uint64_t bytes) {
  ++done_;
  bytes_ += bytes;
  if (!shown_ || finished_) return;
  const auto now = clock_();
  if (now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  draw();
}

std::string ProgressLine::text() const {
  const double seconds = std::chrono::duration<double>(clock_() - started_).count();
  const double rate = seconds > 0 ? static_cast<double>(bytes_) / seconds : 0;
  return grim::format_text("%llu of %llu entries, %s, %s/s", static_cast<unsigned long long>(done_),
                           static_cast<unsigned long long>(total_),
                           byte_amount(static_cast<double>(bytes_)).c_str(), byte_amount(rate).c_str());
}

void ProgressLine::draw() {
  std::string shown_text = text();  // ASCII only: one byte is one column
  // One column stays free, since filling the last one can wrap the line, and \r would then return
  // to the wrong row; 80 columns allow 79 characters, 0 sets no limit.
  if (columns_ != 0 && shown_text.size() > columns_ - 1) shown_text.resize(columns_ - 1);
  if (shown_text.empty()) return;
  std::string line;
  line.reserve(1 + std::max(shown_text.size(), drawn_width_));
  line.push_back('\r');
  line.append(shown_text);
  // Spaces over what a longer line before left behind.
  if (shown_text.size() < drawn_width_) line.append(drawn_width_ - shown_text.size(), ' ');
  console_.err(line);
  drawn_width_ = shown_text.size();
}

void ProgressLine::hide() {
  if (drawn_width_ == 0) return;
  std::string blank;
  blank.reserve(drawn_width_ + 2);
  blank.push_back('\r');
  blank.append(drawn_width_, ' ');
  blank.push_back('\r');
  console_.err(blank);
  drawn_width_ = 0;
}

void ProgressLine::finish() {
  hide();
  finished_ = true;
}

}  // namespace grimkit
