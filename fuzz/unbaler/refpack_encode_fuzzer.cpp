// refpack_encode on any bytes, at the level that the first byte chooses
// (1 + byte % 9); the rest is the input. The stream must stay within the
// bound and decode, into a destination of exactly the input's size, to the
// input with every stream byte read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "refpack/refpack.h"
#include "refpack/refpack_encode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int level = 1 + data[0] % 9;
  const std::span<const std::uint8_t> input(data + 1, size - 1);

  std::vector<std::uint8_t> stream;
  refpack::RefpackEncodeFault fault;
  if (!refpack::refpack_encode(input, level, stream, fault)) std::abort();
  if (stream.size() > refpack::refpack_encoded_bound(input.size())) std::abort();

  auto destination = std::make_unique<std::uint8_t[]>(input.empty() ? 1 : input.size());
  const refpack::RefpackResult r =
      refpack::refpack_decode(stream, std::span(destination.get(), input.size()));
  if (r.status != refpack::RefpackStatus::Complete || r.consumed != stream.size()) std::abort();
  if (r.header_size != input.size() || r.produced != input.size()) std::abort();
  if (!input.empty() && std::memcmp(destination.get(), input.data(), input.size()) != 0) std::abort();
  return 0;
}
