#!/usr/bin/env bash
# The differential run of this tree against an older one, in one command:
#   scripts/differential.sh [BASE_REV]        (default 8a42678)
# builds the release preset of BASE_REV in a scratch worktree
# (build/differential-base/, made on first use and reused after) and of this
# tree, the input writers of this tree (the ci preset: the differential
# inputs of tests/windows and the benchmark inputs, at a small size), then
# runs both sides' four programs in every mode over the samples, those
# inputs, every fuzz corpus file and $MUTANTS mutated copies (default 3000,
# seed $SEED) and compares everything they make (tests/differential/old_vs_new.py).
# Prints every difference and "N runs, N same, N different"; exits 1 on any.
# $JOBS (default 2) jobs run at once; the work goes to build/differential-run/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
BASE_REV=${1:-8a42678}
MUTANTS=${MUTANTS:-3000}
SEED=${SEED:-20270104}
JOBS=${JOBS:-2}
for value in MUTANTS SEED JOBS; do
  case "${!value}" in '' | *[!0-9]*) grim_die "$value must be a whole number: '${!value}'" ;; esac
done

echo "== the release build of $BASE_REV"
old=$(grim_build_revision "$BASE_REV" differential-base release)
echo "== the release build of this tree and the input writers"
grim_build release
grim_build ci . windows_differential_inputs grimkit_make_bench_archive unbaler_make_bench_archive \
  make_soundsift_bench_bank pigmentor_make_samples soundsift_make_samples unbaler_make_samples
tools=build/ci

work=$(grim_scratch differential-run)
grim_fresh_scratch_dir "the differential run's folder" "$work"
inputs=$work/inputs
"$tools/tests/windows/windows_differential_inputs" "$inputs/differential"
mkdir -p "$inputs/bench" "$inputs/samples"
"$tools/bench/grimkit/grimkit_make_bench_archive" 120 "$inputs/bench/DATA.LNK" >/dev/null
for layout in inline table; do
  "$tools/bench/soundsift/make_soundsift_bench_bank" "$inputs/bench/${layout^^}.SDT" 12 3000 "$layout" >/dev/null
done
# An archive of a small real tree, stored and compressed.
for packing in stored compressed; do
  "$tools/bench/unbaler/unbaler_make_bench_archive" docs "$packing" "$inputs/bench/docs_$packing.LNK" >/dev/null
done
"$tools/tests/fixtures/pigmentor/pigmentor_make_samples" samples "$inputs/samples"
"$tools/tests/fixtures/soundsift/soundsift_make_samples" "$inputs/samples"
"$tools/tests/fixtures/unbaler/unbaler_make_samples" "$inputs/samples"

echo "== the runs"
python3 tests/differential/old_vs_new.py "$old" build/release "$inputs" "$work" \
  --mutants "$MUTANTS" --seed "$SEED" --jobs "$JOBS"
