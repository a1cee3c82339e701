#!/usr/bin/env bash
# Builds and runs every test: the warnings-as-errors build, the whole suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer, every fuzz
# target for 60 seconds on its corpus (any finding fails), then the
# Windows programs (mingw-w64) with their tests under Wine, whenever the cross
# compiler and Wine are installed (as root this script installs them), and
# last the release packages, with the .deb installed into a scratch folder
# and each program run from there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build test
cmake --workflow --preset ci
cmake --workflow --preset asan
scripts/fuzz-all.sh 60
if command -v x86_64-w64-mingw32-g++-posix >/dev/null &&
   { command -v wine64 || command -v wine || [ -x /usr/lib/wine/wine64 ]; } >/dev/null; then
  scripts/test-windows.sh
else
  echo "== No mingw-w64 cross compiler or no Wine: the Windows build and its tests are left out" >&2
fi
scripts/package.sh
