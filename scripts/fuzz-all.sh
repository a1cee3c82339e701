#!/usr/bin/env bash
# Every fuzz target for a bounded time: scripts/fuzz-all.sh SECONDS
#
# Builds the fuzz preset and runs each target the build lists
# (build/fuzz/fuzz-targets.txt) for SECONDS on a copy of its seed corpus,
# as many at once as there are processors. Prints each target's executions
# and coverage, and fails when any target finds a crash, a leak or a
# sanitizer report (the input is kept under build/fuzz-work/all/TARGET/).
# The checked-in corpora are left as they are; scripts/fuzz.sh merges.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

if [ $# -ne 1 ] || [ -z "$1" ] || [ -n "${1//[0-9]/}" ] || [ "$1" -eq 0 ]; then  # 0: "for ever" to libFuzzer
  echo "usage: scripts/fuzz-all.sh SECONDS" >&2
  exit 2
fi
seconds=$1

grim_fuzz_build
work=build/fuzz-work/all
# Every line is checked before anything runs.
names=()
programs=()
corpora=()
while IFS=$'\t' read -r name program corpus; do
  [ -n "$name$program$corpus" ] || continue
  grim_fuzz_check_target "$name" "$program" "$corpus"
  names+=("$name")
  programs+=("$program")
  corpora+=("$corpus")
done <"$GRIM_FUZZ_LIST"
[ "${#names[@]}" -gt 0 ] || grim_die "$GRIM_FUZZ_LIST lists no target"
grim_fresh_scratch_dir "the fuzz working folder" "$work"

run_one() {
  local name=$1 program=$2 corpus=$3
  local dir=$work/$name
  grim_fuzz_prepare "$corpus" "$dir"
  local status=0
  grim_fuzz_run "$program" "$seconds" "$dir" || status=$?
  echo "$status" >"$dir/status"
}

jobs_max=$(nproc)
for i in "${!names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  run_one "${names[$i]}" "${programs[$i]}" "${corpora[$i]}" &
done
wait

failed=0
printf '%-28s %-8s %14s  %s\n' target result executions coverage
for name in "${names[@]}"; do
  dir=$work/$name
  status=$(cat "$dir/status" 2>/dev/null || echo 1)
  read -r executions coverage <<<"$(grim_fuzz_figures "$dir/log.txt")"
  result=ok
  if [ "$status" -ne 0 ]; then
    result=FOUND
    failed=1
  fi
  printf '%-28s %-8s %14s  %s\n' "$name" "$result" "$executions" "$coverage"
done

if [ "$failed" -ne 0 ]; then
  for name in "${names[@]}"; do
    dir=$work/$name
    [ "$(cat "$dir/status" 2>/dev/null || echo 1)" -ne 0 ] || continue
    grim_fuzz_report "$name" "$dir"
  done
  exit 1
fi
