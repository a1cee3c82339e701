#!/usr/bin/env bash
# Builds the four tools and runs them on the project's own sample files,
# in build/demo/. Each tool's part of the demo is a script of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
cmake --workflow --preset release
export GRIM_BIN="$PWD/build/release"
export GRIM_DEMO="$PWD/build/demo"
rm -rf "$GRIM_DEMO"
mkdir -p "$GRIM_DEMO"
for part in scripts/demo-*.sh; do
  [ -e "$part" ] || continue
  bash "$part"
done
