#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "bytes/block_memory.h"

namespace grim {

namespace {

// Huge pages are 2 MiB on the machines that we know; a block of at least
// one is mapped on its own, aligned to that size, and marked for them.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Under AddressSanitizer every block comes from malloc, where the
// sanitizer watches its bounds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif
#else
constexpr bool kMapLargeBlocks = true;
#endif

bool is_mapped(std::size_t size) { return kMapLargeBlocks && size >= kHugePage; }

std::size_t mapped_size(std::size_t size) { return (size + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* allocate_block(std::size_t size) {
  if (!is_mapped(size)) return std::malloc(size == 0 ? 1 : size);
  const std::size_t length = mapped_size(size);
  if (length < size || length > SIZE_MAX - kHugePage) return nullptr;  // the sizes would wrap
  // Map one huge page more than needed, then unmap the unaligned head and
  // the rest of the tail.
  void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t tail = aligned + length;
  const std::uintptr_t mappedEnd = start + length + kHugePage;
  if (mappedEnd > tail) munmap(reinterpret_cast<void*>(tail), mappedEnd - tail);
  void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  // Only advice: without huge pages the block is plain memory.
  madvise(block, length, MADV_HUGEPAGE);
#endif
  return block;
}

void release_block(void* block, std::size_t size) {
  if (block == nullptr) return;
  if (!is_mapped(size))
    std::free(block);
  else
    munmap(block, mapped_size(size));
}

}  // namespace grim
