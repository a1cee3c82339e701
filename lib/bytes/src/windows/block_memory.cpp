#include <cstdlib>

#include "bytes/block_memory.h"

namespace grim {

// Plain heap memory: large pages need a privilege that ordinary users lack.
void* allocate_block(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

void release_block(void* block, std::size_t) { std::free(block); }

}  // namespace grim
