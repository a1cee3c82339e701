#pragma once

// 64-bit positioning of a C stream: the calls differ between POSIX and the
// Windows runtime, so a POSIX and a Windows form are built from these
// declarations.

#include <cstdint>
#include <cstdio>

namespace soundsift {

// Moves `file` to the absolute position `offset`; false when the system refuses.
bool seek_to(std::FILE* file, std::uint64_t offset);
// Puts the file's length into `size`; false when it cannot be found (a pipe).
bool find_file_size(std::FILE* file, std::uint64_t& size);

}  // namespace soundsift
