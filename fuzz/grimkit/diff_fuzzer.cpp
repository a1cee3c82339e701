// grimkit diff on any bytes A against a copy B with one byte changed (or
// none): whatever A holds, the report keeps its promises. Status 0, 1 or 2;
// nothing printed for 0 and something for 1; a file against itself never
// "differs"; the same bytes give the same report both times.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "grimkit/diff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first two bytes pick the byte of B to change and how; the rest is A.
  if (size < 2) return 0;
  const unsigned where = data[0];
  const std::uint8_t flip = data[1];
  const std::span<const std::uint8_t> a(data + 2, size - 2);
  std::vector<std::uint8_t> b(a.begin(), a.end());
  if (!b.empty() && flip != 0) b[(where * 7919u) % b.size()] ^= flip;

  const grimkit::DiffReport report = grimkit::diff_files({"A", a}, {"B", b});
  if (report.status < 0 || report.status > 2) std::abort();
  if (report.status == 0 && !report.text.empty()) std::abort();
  if (report.status == 1 && report.text.empty()) std::abort();
  if (report.status == 2 && report.messages.empty()) std::abort();

  const grimkit::DiffReport self = grimkit::diff_files({"A", a}, {"A", a});
  if (self.status == 1) std::abort();
  const grimkit::DiffReport again = grimkit::diff_files({"A", a}, {"B", b});
  if (again.status != report.status || again.text != report.text || again.json != report.json) std::abort();
  return 0;
}
