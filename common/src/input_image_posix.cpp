#include <sys/mman.h>

#include <cerrno>

#include "platform.h"

namespace grim::platform {

bool map_input(std::FILE* file, std::size_t size, const std::uint8_t*& view) {
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, ::fileno(file), 0);
  if (mapped == MAP_FAILED) return false;
  bool populated = false;
#if defined(MADV_POPULATE_READ)
  // Every page table entry filled in one call, the pages read where they
  // were not cached. It fails (EFAULT) when the file no longer reaches the
  // end of the mapping.
  populated = ::madvise(mapped, size, MADV_POPULATE_READ) == 0;
  if (!populated && errno != EINVAL) {
    ::munmap(mapped, size);
    return false;
  }
#endif
  // A kernel without it (EINVAL) is asked to read ahead instead.
  if (!populated) ::madvise(mapped, size, MADV_WILLNEED);
  view = static_cast<const std::uint8_t*>(mapped);
  return true;
}

void unmap_input(const std::uint8_t* view, std::size_t size) {
  ::munmap(const_cast<std::uint8_t*>(view), size);
}

}  // namespace grim::platform
