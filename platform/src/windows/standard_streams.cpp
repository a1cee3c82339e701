#include <windows.h>
#include <io.h>

#include <cstdio>

#include "platform.h"

namespace grim::platform {

unsigned reopen_closed_standard_streams() {
  struct Stream {
    std::FILE* file;
    const char* mode;
  };
  const Stream streams[3] = {{stdin, "r"}, {stdout, "w"}, {stderr, "w"}};
  unsigned closed = 0;
  for (unsigned n = 0; n < 3; ++n) {
    // -2 when the stream has no descriptor (started without one).
    const int fd = ::_fileno(streams[n].file);
    const bool missing = fd < 0 || reinterpret_cast<HANDLE>(::_get_osfhandle(fd)) == INVALID_HANDLE_VALUE;
    if (!missing) continue;
    closed |= 1u << n;
    std::freopen("NUL", streams[n].mode, streams[n].file);  // nothing better to do if even that fails
  }
  return closed;
}

}  // namespace grim::platform
