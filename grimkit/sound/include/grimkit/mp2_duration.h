#pragma once

// The length of MPEG audio (layer II) data, from its frame headers.

#include <cstdint>
#include <span>
#include <string>

namespace grimkit {

struct Mp2Length {
  std::uint64_t samples = 0;   // per channel, over every whole frame
  std::uint32_t rate = 0;      // Hz, from the first frame header
};

// Walks the frame headers of `data` from its start. False, with the reason in
// `error`, when no valid frame header begins the data.
bool mp2_length(std::span<const std::uint8_t> data, Mp2Length& length, std::string& error);

}  // namespace grimkit
