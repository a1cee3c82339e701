#!/usr/bin/env bash
# One long fuzzing session: scripts/fuzz.sh TARGET MINUTES
#
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), runs TARGET for MINUTES on a working copy of
# its checked-in seed corpus under build/fuzz-work/TARGET/, then merges what
# it found back into the checked-in corpus, keeping only the inputs that add
# coverage (libFuzzer's -merge=1). A crash, leak or sanitizer report is saved
# under build/fuzz-work/TARGET/artifacts/ and makes the script fail.
# `scripts/fuzz.sh list` names the targets.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

usage() {
  echo "usage: scripts/fuzz.sh TARGET MINUTES    (scripts/fuzz.sh list: the targets)" >&2
  exit 2
}

grim_fuzz_build

if [ "${1:-}" = list ]; then
  cut -f1 "$GRIM_FUZZ_LIST"
  exit 0
fi
[ $# -eq 2 ] || usage
target=$1
minutes=$2
case $minutes in '' | *[!0-9]* | 0) usage ;; esac  # 0 would mean "for ever" to libFuzzer

line=$(awk -F '\t' -v t="$target" '$1 == t' "$GRIM_FUZZ_LIST")
if [ -z "$line" ]; then
  echo "no fuzz target named '$target'; the targets are:" >&2
  cut -f1 "$GRIM_FUZZ_LIST" >&2
  exit 2
fi
IFS=$'\t' read -r name program corpus <<<"$line"
grim_fuzz_check_target "$name" "$program" "$corpus"

work=build/fuzz-work/$name
grim_fuzz_prepare "$corpus" "$work"
before=$(find "$corpus" -type f | wc -l)

echo "== $name: $((minutes)) minute(s) on a copy of $corpus ($before inputs)"
status=0
grim_fuzz_run "$program" $((minutes * 60)) "$work" || status=$?
read -r executions coverage <<<"$(grim_fuzz_figures "$work/log.txt")"
echo "== $name: $executions executions, $coverage, exit status $status"

if [ "$status" -ne 0 ]; then
  grim_fuzz_report "$name" "$work"
  exit 1
fi

echo "== merging new coverage into $corpus"
"$program" -merge=1 "$corpus" "$work/corpus" >"$work/merge.txt" 2>&1
after=$(find "$corpus" -type f | wc -l)
echo "== $name: the checked-in corpus went from $before to $after inputs"
