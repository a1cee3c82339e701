#!/usr/bin/env bash
# The Windows programs and every test against them: cross-builds the windows
# preset with mingw-w64 (build/windows/), runs the whole suite under Wine, then
# the differential run (tests/windows/differential.py) against the Linux build.
# One wineserver is kept running for the whole run (each test is a program
# start of its own), and the prefix is made and warmed up before ctest, with
# its output going to a file: Wine's first start in a new prefix takes 5 to
# 20 seconds and leaves helper processes behind that can keep a pipe open.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
build=build/windows
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# libdeflate for grimkit.exe: Debian's source package, compiled by the build.
scripts/fetch-libdeflate-source.sh
grim_build windows
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# (Already running when the configure step has just made the prefix: fine.)
"$wineserver" -p </dev/null >/dev/null 2>&1 || true
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine" wineboot --init >"$build/wine-warmup.log" 2>&1
"$wine" "$build/bin/Pigmentor.exe" >>"$build/wine-warmup.log" 2>&1 || true
ctest --preset windows
# The differential run: the same inputs through the Linux programs (the ci
# build, which scripts/test.sh has made already) and the Windows ones.
grim_build ci . Pigmentor Unbaler Soundsift grimkit windows_differential_inputs
python3 tests/windows/differential.py build/ci "$build"
