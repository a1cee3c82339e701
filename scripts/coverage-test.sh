#!/bin/sh
# Runs one test of the coverage build (the build's test launcher, set in the
# coverage preset) with a folder of its own for the coverage counts, below
# $GRIM_COVERAGE_RUNS, which scripts/coverage.sh merges afterwards. A test
# may run a program under a file size limit ("ulimit -f"): its counts are
# cut short at the limit, and in the build tree, which every test shares,
# they would spoil the counts of all later runs and put the coverage
# runtime's complaints into the standard error of the programs that follow.
# Without GRIM_COVERAGE_RUNS (the build listing a test binary's cases), the
# command runs as it is.
[ -n "${GRIM_COVERAGE_RUNS:-}" ] || exec "$@"
dir=$(mktemp -d "$GRIM_COVERAGE_RUNS/run.XXXXXXXX") || exit 125
GCOV_PREFIX=$dir GCOV_PREFIX_STRIP=${GRIM_COVERAGE_STRIP:-0} GCOV_ERROR_FILE=$dir.errors
export GCOV_PREFIX GCOV_PREFIX_STRIP GCOV_ERROR_FILE
exec "$@"
