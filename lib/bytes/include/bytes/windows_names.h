#pragma once

#include <string_view>

namespace grim {

// True when Windows takes a file of this name for a device rather than a file
// in the folder, whatever the folder: the name's last part (behind its last
// "/" or "\\"), up to its first "." or ":" and without trailing spaces, is
// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0 to COM9 or LPT0 to LPT9, also with
// a superscript 1, 2 or 3 as the digit (as Windows-1252 stores it, or in
// UTF-8), in any mix of case. "nul.txt" and "COM1 .wav" are devices too.
bool is_windows_device_name(std::string_view name);

// Whether this system reserves those names in every folder.
#if defined(_WIN32)
inline constexpr bool kSystemReservesDeviceNames = true;
#else
inline constexpr bool kSystemReservesDeviceNames = false;
#endif

// Whether this system takes `c` in a path for a folder separator: "/" on
// every system, "\\" on Windows too.
constexpr bool is_path_separator(char c) {
#if defined(_WIN32)
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

}  // namespace grim
