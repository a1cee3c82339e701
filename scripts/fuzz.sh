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

usage() {
  echo "usage: scripts/fuzz.sh TARGET MINUTES    (scripts/fuzz.sh list: the targets)" >&2
  exit 2
}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
list=build/fuzz/fuzz-targets.txt

if [ "${1:-}" = list ]; then
  cut -f1 "$list"
  exit 0
fi
[ $# -eq 2 ] || usage
target=$1
minutes=$2
case $minutes in '' | *[!0-9]* | 0) usage ;; esac  # 0 would mean "for ever" to libFuzzer

line=$(awk -F '\t' -v t="$target" '$1 == t' "$list")
if [ -z "$line" ]; then
  echo "no fuzz target named '$target'; the targets are:" >&2
  cut -f1 "$list" >&2
  exit 2
fi
IFS=$'\t' read -r name program corpus <<<"$line"

work=build/fuzz-work/$name
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp -R "$corpus"/. "$work/corpus/"
before=$(find "$corpus" -type f | wc -l)

echo "== $name: $((minutes)) minute(s) on a copy of $corpus ($before inputs)"
set +e
"$program" -max_total_time=$((minutes * 60)) -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log.txt" 2>&1
status=$?
set -e

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt" | tail -n 1)
coverage=$(grep -o 'cov: [0-9]*' "$work/log.txt" | tail -n 1 || true)
echo "== $name: ${executions:-?} executions, ${coverage:-cov: ?}, exit status $status"

if [ "$status" -ne 0 ]; then
  echo "== $name found something; the input and the report:" >&2
  ls "$work/artifacts" >&2
  grep -m 20 -E 'ERROR|SUMMARY|runtime error|==[0-9]+==' "$work/log.txt" >&2 || true
  echo "full log: $work/log.txt" >&2
  exit 1
fi

echo "== merging new coverage into $corpus"
"$program" -merge=1 "$corpus" "$work/corpus" >"$work/merge.txt" 2>&1
after=$(find "$corpus" -type f | wc -l)
echo "== $name: the checked-in corpus went from $before to $after inputs"
