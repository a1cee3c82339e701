#pragma once

namespace grim {

// True when the process's standard error is an interactive terminal (a
// console window on Windows; the null device and files are not), the only
// place where a progress line that redraws itself belongs.
bool standard_error_is_terminal();

}  // namespace grim
