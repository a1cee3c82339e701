#pragma once

// The console going away under a long-running program: on Windows its
// window closed, the user logging off or the system shutting down
// (CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT). The system
// delivers these on a thread of its own and ends the process as soon as the
// handler returns, so the handler asks the program to stop and then waits,
// a bounded time, until the program says it has finished its cleanup; the
// program's own exit then ends the process with its status. Ctrl+C and
// Ctrl+Break stay signals (SIGINT, SIGBREAK). On POSIX systems the terminal's
// hangup is SIGHUP, which the program takes with its other signals; the
// watch there only holds the callback.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace grim {

class ConsoleCloseWatch {
 public:
  // `stop` is called on the system's thread, once; it must only ask the
  // program to stop (post to its loop), never wait.
  explicit ConsoleCloseWatch(std::function<void()> stop,
                             std::chrono::milliseconds wait = std::chrono::milliseconds(4500));
  ~ConsoleCloseWatch();
  ConsoleCloseWatch(const ConsoleCloseWatch&) = delete;
  ConsoleCloseWatch& operator=(const ConsoleCloseWatch&) = delete;

  // The program has stopped: a closing() that waits returns.
  void finished();

  // What the system's handler does: calls `stop` (the first time) and waits
  // until finished() or the bound has passed. True when finished() came.
  bool closing();

 private:
  std::function<void()> stop_;
  std::chrono::milliseconds wait_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool finished_ = false;
};

}  // namespace grim
