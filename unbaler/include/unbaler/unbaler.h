#pragma once

#include <cstdio>

namespace unbaler {

// True when `archive` (positioned at its start) begins with the 8 bytes of a
// VEZODUZA archive. Leaves the file at its start either way.
bool check_archive(std::FILE* archive);

// The whole program: banner, command line, loading, extraction, closing line.
// Returns the exit status (0 after a complete extraction, 1 after any error).
// Only a folder that cannot be made ends the program before it returns.
int run_unbaler(int argc, const char* const* argv);

}  // namespace unbaler
