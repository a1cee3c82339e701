#include "platform/console_close.h"

#include "platform.h"

namespace grim {

ConsoleCloseWatch::ConsoleCloseWatch(std::function<void()> stop, std::chrono::milliseconds wait)
    : stop_(std::move(stop)), wait_(wait) {
  platform::watch_console_close(this);
}

// finished() first, so that a handler waiting in closing() returns; the
// system's side then removes the handler once no call of it is left.
ConsoleCloseWatch::~ConsoleCloseWatch() {
  finished();
  platform::watch_console_close(nullptr);
}

void ConsoleCloseWatch::finished() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

bool ConsoleCloseWatch::closing() {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = !asked_ && !finished_;
    asked_ = true;
  }
  if (first && stop_) stop_();
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, wait_, [this] { return finished_; });
}

}  // namespace grim
