#!/usr/bin/env bash
# Pigmentor's part of the demo (run by scripts/demo.sh, which sets GRIM_BIN
# to the release build and GRIM_DEMO to build/demo): copies the sample
# textures into one folder per output mode and converts them there.
set -euo pipefail
cd "$(dirname "$0")/.."
: "${GRIM_BIN:?set by scripts/demo.sh}" "${GRIM_DEMO:?set by scripts/demo.sh}"
pigmentor="$GRIM_BIN/bin/Pigmentor"
for mode in shrink asIs truecolor_upsideDown; do
  dir="$GRIM_DEMO/pigmentor/$mode"
  mkdir -p "$dir"
  cp samples/pigmentor/*.ssh "$dir/"
  (cd "$dir" && "$pigmentor" "-out_$mode" *.ssh)
done
echo
echo "Pigmentor: the TGA files are in $GRIM_DEMO/pigmentor/{shrink,asIs,truecolor_upsideDown}/"
