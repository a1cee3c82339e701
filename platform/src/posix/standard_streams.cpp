#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform.h"

namespace grim::platform {

unsigned reopen_closed_standard_streams() {
  unsigned closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed |= 1u << fd;
    // The lowest free number is this one, since the lower ones are open now.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return closed;
}

}  // namespace grim::platform
