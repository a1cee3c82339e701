#pragma once

#include <cstddef>

namespace grim {

// True when the process's standard error is an interactive terminal (a
// console window on Windows; the null device and files are not), the only
// place where a progress line that redraws itself belongs.
bool standard_error_is_terminal();

// How many columns the terminal of standard error shows now; 0 when
// standard error is no terminal or the system does not say.
std::size_t standard_error_columns();

}  // namespace grim
