#pragma once

#include <string_view>

namespace grim {

// At program start: opens the null device on each of descriptors 0, 1 and 2
// that is closed, so that no file the program opens later gets one of their
// numbers and receives its messages.
void open_closed_standard_streams();

// At program end: flushes standard output. When that or any earlier write to
// it failed, prints `prefix` and "Couldn't write to standard output: <system
// text>\n" on standard error and returns `failureStatus`; otherwise returns
// `status`.
// main() returns what this returns. (The three extractors print no prefix;
// grimkit puts "grimkit: " before every message of its own.)
int finish_standard_output(int status, std::string_view prefix = {}, int failureStatus = 1);

}  // namespace grim
