#pragma once

// The memory behind every ByteBuffer, the one call that differs between
// operating systems here. One implementation file per system is chosen by
// the build: posix/block_memory.cpp or windows/block_memory.cpp.

#include <cstddef>

namespace grim {

// Memory for one buffer, at least `size` bytes (1 for
// 0), contents undefined; null when the system refuses. Large blocks are
// asked for in huge pages where the system has them, so that first
// touching a buffer of tens of megabytes takes tens of page faults instead
// of thousands; elsewhere, and for small blocks, they are plain memory.
// Give a block back with release_block and the same size.
void* allocate_block(std::size_t size);
void release_block(void* block, std::size_t size);

}  // namespace grim
