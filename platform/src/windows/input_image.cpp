#include <windows.h>
#include <io.h>

#include "platform.h"

namespace grim::platform {

// A file with a mapped view cannot be cut on Windows (SetEndOfFile fails
// with ERROR_USER_MAPPED_FILE), so the view stays whole while it is held.
bool map_input(std::FILE* file, std::size_t size, bool, const std::uint8_t*& view) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE) return false;
  HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return false;
  void* mapped = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
  // The view holds the mapping from here on.
  CloseHandle(mapping);
  if (mapped == nullptr) return false;
  view = static_cast<const std::uint8_t*>(mapped);
  return true;
}

bool input_view_cut(const std::uint8_t*) { return false; }
bool input_view_whole(const std::uint8_t*, std::size_t) { return true; }

// Pages that are not locked leave the working set when unlocked; the view
// stays as it is.
void forget_input_pages(const std::uint8_t* view, std::size_t size) {
  VirtualUnlock(const_cast<std::uint8_t*>(view), size);
}

void unmap_input(const std::uint8_t* view, std::size_t) { UnmapViewOfFile(view); }

}  // namespace grim::platform
