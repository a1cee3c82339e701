// Input images on POSIX systems: the file mapped read-only, its pages brought
// in at once. A file cut while it is mapped loses the pages past its new end,
// and touching one of them raises SIGBUS; the mapping is watched so that such
// a touch finds zero bytes instead and the cut is noted, for the reader to
// report as a file that ended early.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform.h"

namespace grim::platform {
namespace {

// The mapped images being watched; a program maps one at a time, a few
// leave room for tests.
struct Watched {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};  // behind the last page
  std::atomic<bool> cut{false};
};
constexpr int kWatchedImages = 4;
Watched watched[kWatchedImages];
std::atomic<bool> handler_installed{false};
struct sigaction previous_action {};
std::uintptr_t page_size = 4096;

// A SIGBUS at an address inside a watched image: everything from that page
// to the image's end becomes zero pages (what is past the file's new end
// cannot be read any more), the cut is noted, and the read that faulted runs
// again on the zeros. Any other SIGBUS gets what it would have got without
// this handler.
void on_bus_error(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Watched& image : watched) {
    const std::uintptr_t begin = image.begin.load();
    const std::uintptr_t end = image.end.load();
    if (begin == 0 || address < begin || address >= end) continue;
    const std::uintptr_t page = address & ~(page_size - 1);
    if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1,
               0) == MAP_FAILED)
      break;
    image.cut.store(true);
    return;
  }
  if ((previous_action.sa_flags & SA_SIGINFO) != 0 && previous_action.sa_sigaction != nullptr) {
    previous_action.sa_sigaction(signal, info, context);
    return;
  }
  // The fault comes again at once under the disposition there was before.
  ::sigaction(SIGBUS, &previous_action, nullptr);
}

bool install_handler() {
  if (handler_installed.load()) return true;
  const long size = ::sysconf(_SC_PAGESIZE);
  if (size > 0) page_size = static_cast<std::uintptr_t>(size);
  struct sigaction action {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGBUS, &action, &previous_action) != 0) return false;
  handler_installed.store(true);
  return true;
}

Watched* watch(const void* view, std::size_t size) {
  const auto begin = reinterpret_cast<std::uintptr_t>(view);
  for (Watched& image : watched) {
    std::uintptr_t free_slot = 0;
    if (!image.begin.compare_exchange_strong(free_slot, begin)) continue;
    image.cut.store(false);
    image.end.store(begin + (size + page_size - 1) / page_size * page_size);
    return &image;
  }
  return nullptr;
}

Watched* watching(const std::uint8_t* view) {
  const auto begin = reinterpret_cast<std::uintptr_t>(view);
  for (Watched& image : watched)
    if (image.begin.load() == begin) return &image;
  return nullptr;
}

}  // namespace

bool map_input(std::FILE* file, std::size_t size, bool bring_in, const std::uint8_t*& view) {
  if (!install_handler()) return false;
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, ::fileno(file), 0);
  if (mapped == MAP_FAILED) return false;
  // Unwatched, a cut would end the program: such an image is read instead.
  if (watch(mapped, size) == nullptr) {
    ::munmap(mapped, size);
    return false;
  }
  view = static_cast<const std::uint8_t*>(mapped);
  if (!bring_in) {
    // Read ahead into the system's cache, nothing into this process yet.
    ::madvise(mapped, size, MADV_WILLNEED);
    return true;
  }
  bool populated = false;
#if defined(MADV_POPULATE_READ)
  // Every page table entry filled in one call, the pages read where they
  // were not cached. It fails (EFAULT) when the file no longer reaches the
  // end of the mapping.
  populated = ::madvise(mapped, size, MADV_POPULATE_READ) == 0;
  if (!populated && errno != EINVAL) {
    unmap_input(view, size);
    return false;
  }
#endif
  // A kernel without it (EINVAL) is asked to read ahead instead.
  if (!populated) ::madvise(mapped, size, MADV_WILLNEED);
  return true;
}

bool input_view_cut(const std::uint8_t* view) {
  const Watched* image = watching(view);
  return image != nullptr && image->cut.load();
}

bool input_view_whole(const std::uint8_t* view, std::size_t size) {
  if (input_view_cut(view)) return false;
#if defined(MADV_POPULATE_READ)
  // Fails with EFAULT where the file no longer backs a page.
  if (::madvise(const_cast<std::uint8_t*>(view), size, MADV_POPULATE_READ) != 0 && errno == EFAULT) return false;
#endif
  return true;
}

void forget_input_pages(const std::uint8_t* view, std::size_t size) {
  // The view is private and never written: its pages are the file's, and
  // come back from the file (or, past a cut, as the zeros put there).
  ::madvise(const_cast<std::uint8_t*>(view), size, MADV_DONTNEED);
}

void unmap_input(const std::uint8_t* view, std::size_t size) {
  ::munmap(const_cast<std::uint8_t*>(view), size);
  if (Watched* image = watching(view)) {
    image->end.store(0);
    image->begin.store(0);
  }
}

}  // namespace grim::platform
