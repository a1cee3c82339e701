// No min/max macros: they would break std::numeric_limits<...>::max().
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <cstdlib>

#include "pigmentor/platform.h"

namespace pigmentor {

bool identify_file(const std::string& path, grim::FileIdentity& identity) {
  // No access rights asked: only the identity is read. Backup semantics
  // let a folder be opened too; links are followed, as opening does.
  const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!ok) return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  return true;
}

// Plain heap memory: large pages need a privilege that ordinary users lack.
void* allocate_block(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

void release_block(void* block, std::size_t) { std::free(block); }

}  // namespace pigmentor
