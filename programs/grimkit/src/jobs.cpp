/*
 * A request of 0 becomes the number of hardware threads, or 1 where that is unknown.
 */
#include "grimkit/jobs.h"

namespace grimkit {

unsigned resolve_jobs(unsigned requested) {
  if (requested != 0) return requested;
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : processors;
}

}  // namespace grimkit
