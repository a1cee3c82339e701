#include <windows.h>

#include "platform/terminal.h"

namespace grim {

// _isatty() also says yes for the null device and other character devices;
// only a console answers GetConsoleMode().
bool standard_error_is_terminal() {
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  if (::GetFileType(handle) != FILE_TYPE_CHAR) return false;
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace grim
