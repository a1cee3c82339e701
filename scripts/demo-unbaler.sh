#!/usr/bin/env bash
# Unbaler's part of the demo (run by scripts/demo.sh): copies the sample
# archive to $GRIM_DEMO/unbaler/, extracts it there and lists what was made.
set -euo pipefail
cd "$(dirname "$0")/.."
demo="$GRIM_DEMO/unbaler"
mkdir -p "$demo"
cp samples/unbaler/sample.LNK "$demo/"
echo "== Unbaler: $demo"
(cd "$demo" && "$GRIM_BIN/bin/Unbaler" sample.LNK)
echo "Made:"
(cd "$demo" && find VEZODUZA_extracted | sort | while read -r path; do
  if [ -d "$path" ]; then echo "  $path/"; else echo "  $path ($(stat -c %s "$path") bytes)"; fi
done)
