// Makes each folder named on the command line with ensure_directory(), in
// order, then prints "made" on standard output. A failure ends the program
// inside ensure_directory(), so "made" shows whether it returned.
#include <cstdio>

#include "platform/ensure_directory.h"

int main(int argc, char** argv) {
  for (int n = 1; n < argc; ++n) grim::ensure_directory(argv[n]);
  std::fputs("made\n", stdout);
  return 0;
}
