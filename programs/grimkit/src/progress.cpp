#include "grimkit/progress.h"

namespace grimkit {

std::string byte_amount(double bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return grim::format_text("%.0f B", bytes);
  int unit = -1;
  while (bytes >= 1024 && unit < 3) {
    bytes /= 1024;
    ++unit;
  }
  return grim::format_text("%.1f %s", bytes, kUnits[unit]);
}

ProgressLine::ProgressLine(grim::Console& console, bool shown, Clock clock)
    : console_(console), shown_(shown), clock_(clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); }) {
  started_ = clock_();
  last_draw_ = started_;  // the first drawing waits one interval, so quick runs show nothing
}

void ProgressLine::add_total(std::uint64_t files) { total_ += files; }

void ProgressLine::file_done(std::uint64_t bytes) {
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
  return grim::format_text("%llu of %llu files, %s, %s/s", static_cast<unsigned long long>(done_),
                           static_cast<unsigned long long>(total_),
                           byte_amount(static_cast<double>(bytes_)).c_str(), byte_amount(rate).c_str());
}

void ProgressLine::draw() {
  std::string line = "\r" + text();
  const std::size_t width = line.size() - 1;
  // Spaces over what a longer line before left behind.
  if (width < drawn_width_) line.append(drawn_width_ - width, ' ');
  console_.err(line);
  drawn_width_ = width;
}

void ProgressLine::hide() {
  if (drawn_width_ == 0) return;
  console_.err("\r" + std::string(drawn_width_, ' ') + "\r");
  drawn_width_ = 0;
}

void ProgressLine::finish() {
  hide();
  finished_ = true;
}

}  // namespace grimkit
