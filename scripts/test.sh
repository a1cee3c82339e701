#!/usr/bin/env bash
# Builds and runs every test: the warnings-as-errors build, then the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --workflow --preset ci
cmake --workflow --preset asan
