#pragma once

// The few calls that differ between operating systems: which file a path
// names, for the refusal to write over an input, and the memory of the big
// buffers. One implementation file per system is chosen by the build:
// platform_posix.cpp or platform_windows.cpp.

#include <cstddef>
#include <string>

#include "common/file_identity.h"

namespace pigmentor {

// The file that `path` leads to, following links as opening it would. False
// when nothing is there.
bool identify_file(const std::string& path, grim::FileIdentity& identity);

// True when both paths exist and lead to the very same file (not merely the
// same text), so that creating one would empty the other.
inline bool is_same_file(const std::string& first, const std::string& second) {
  grim::FileIdentity a;
  grim::FileIdentity b;
  return identify_file(first, a) && identify_file(second, b) && a == b;
}

// Memory for one of the converter's buffers, at least `size` bytes (1 for
// 0), contents undefined; null when the system refuses. Large blocks are
// asked for in huge pages where the system has them, so that first
// touching a buffer of tens of megabytes takes tens of page faults instead
// of thousands; elsewhere, and for small blocks, they are plain memory.
// Give a block back with release_block and the same size.
void* allocate_block(std::size_t size);
void release_block(void* block, std::size_t size);

}  // namespace pigmentor
