#pragma once

#include <string_view>

namespace lnk {

// True when `name` can be used as it stands as one plain file or folder name
// below the folder being written, on Windows as on POSIX systems. Refused:
// - the empty name, "." and "..";
// - any "/" or "\\" (a separator on one system or the other);
// - any ":" (a drive prefix such as "C:", or a Windows alternate data stream);
// - the other characters Windows does not allow in a name (< > " | ? *) and
//   control characters (bytes 1 to 31);
// - a trailing dot or space, which Windows drops, so that "a." would be "a"
//   and "..." or ". ." would not be the name that was asked for;
// - the names Windows keeps for devices (grim::is_windows_device_name: CON,
//   PRN, AUX, NUL, CONIN$, CONOUT$, COM0 to COM9, LPT0 to LPT9), with or
//   without an extension ("nul.txt" is the device too).
// Names are refused, never rewritten.
bool is_plain_name(std::string_view name);

}  // namespace lnk
