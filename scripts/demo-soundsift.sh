#!/usr/bin/env bash
# Soundsift's part of the demo (run by scripts/demo.sh, which sets GRIM_BIN to
# the release build and GRIM_DEMO to the demo folder): copies the sample banks
# into $GRIM_DEMO/soundsift/, extracts them and lists the files made.
set -euo pipefail
cd "$(dirname "$0")/.."
: "${GRIM_BIN:?set GRIM_BIN to the build folder (build/release)}"
: "${GRIM_DEMO:?set GRIM_DEMO to the demo folder (build/demo)}"
demo="$GRIM_DEMO/soundsift"
mkdir -p "$demo"
cp samples/soundsift/*.SDT "$demo/"
cd "$demo"
echo "== Soundsift VOICE.SDT MUSIC.SDT (in $demo)"
"$GRIM_BIN/bin/Soundsift" VOICE.SDT MUSIC.SDT
echo "== files made"
find . -path './*_extracted/*' -type f -printf '%p\t%s bytes\n' | sort
