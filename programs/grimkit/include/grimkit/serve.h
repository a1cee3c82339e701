#pragma once

// grimkit serve: the game files of PATH... in the browser, from a small HTTP
// server on this machine (docs/serve.md).
//
//   grimkit serve [--port N] [--bind ADDR] [-C DIR] [-j N] PATH...
//
// Prints one line, the page's URL with the session's token, on standard
// output; SIGINT or SIGTERM (on Windows Ctrl-C or Ctrl-Break) ends it with
// status 0. Status 2 for a wrong command line, a bad address, a port that
// cannot be taken or nothing to serve.

#include <chrono>
#include <cstddef>

#include "platform/console.h"
#include "grimkit/options.h"

namespace grimkit {

int run_serve(const Options& options, grim::Console& console);

// The bounds of one connection.
struct ServeLimits {
  std::chrono::milliseconds request_time{10000};  // to send a whole request (headers and body)
  std::chrono::milliseconds write_time{120000};   // to take a whole answer
  std::size_t header_bytes = 32768;              // a host's cookies come to every port of it
  std::size_t body_bytes = 1 << 20;
  std::size_t connections = 256;                  // open at once; more are closed at once
};

}  // namespace grimkit
