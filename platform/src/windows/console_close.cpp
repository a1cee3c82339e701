#include <windows.h>

#include <mutex>

#include "platform.h"
#include "platform/console_close.h"

namespace grim::platform {

namespace {

// The watch, and a lock held while the handler uses it, so that the watch
// is never removed (and destroyed) under a call of it.
std::mutex watch_lock;
ConsoleCloseWatch* watched = nullptr;

// The system's thread: the window closed, a logoff, a shutdown. The process
// ends when this returns, so it returns only once the program has stopped
// (or the watch's bound has passed). Ctrl+C and Ctrl+Break go on to the C
// library's handler, which raises SIGINT and SIGBREAK.
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) return FALSE;
  const std::lock_guard<std::mutex> hold(watch_lock);
  if (watched == nullptr) return FALSE;
  watched->closing();
  return TRUE;
}

}  // namespace

void watch_console_close(ConsoleCloseWatch* watch) {
  const std::lock_guard<std::mutex> hold(watch_lock);
  ConsoleCloseWatch* before = watched;
  watched = watch;
  if (before == nullptr && watch != nullptr) SetConsoleCtrlHandler(on_console_event, TRUE);
  if (before != nullptr && watch == nullptr) SetConsoleCtrlHandler(on_console_event, FALSE);
}

}  // namespace grim::platform
