#pragma once

// The few calls that differ between operating systems. One implementation
// file per system is chosen by the build: platform_posix.cpp or
// platform_windows.cpp.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pigmentor {

// Opens `path` for reading in binary mode and reports its size in bytes.
// A folder is refused like a missing file. On failure returns null and
// leaves the system's error number in `error`.
std::FILE* open_input_file(const std::string& path, std::uint64_t& size, int& error);

// Moves `file` to the absolute byte `offset`. False when the system refuses.
bool seek_input_file(std::FILE* file, std::uint64_t offset);

// True when both paths exist and name the very same file (not merely the
// same text), so that creating one would empty the other.
bool is_same_file(const std::string& first, const std::string& second);

// Memory for one of the converter's buffers, at least `size` bytes (1 for
// 0), contents undefined; null when the system refuses. Large blocks are
// asked for in huge pages where the system has them, so that first
// touching a buffer of tens of megabytes takes tens of page faults instead
// of thousands; elsewhere, and for small blocks, they are plain memory.
// Give a block back with release_block and the same size.
void* allocate_block(std::size_t size);
void release_block(void* block, std::size_t size);

}  // namespace pigmentor
