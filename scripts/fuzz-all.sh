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

if [ $# -ne 1 ] || [ -z "$1" ] || [ -n "${1//[0-9]/}" ] || [ "$1" -eq 0 ]; then  # 0: "for ever" to libFuzzer
  echo "usage: scripts/fuzz-all.sh SECONDS" >&2
  exit 2
fi
seconds=$1

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
list=build/fuzz/fuzz-targets.txt
work=build/fuzz-work/all
rm -rf "$work"
mkdir -p "$work"

run_one() {
  local name=$1 program=$2 corpus=$3
  local dir=$work/$name
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp -R "$corpus"/. "$dir/corpus/"
  set +e
  "$program" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" >"$dir/log.txt" 2>&1
  echo $? >"$dir/status"
  set -e
}

jobs_max=$(nproc)
names=()
while IFS=$'\t' read -r name program corpus; do
  [ -n "$name" ] || continue
  names+=("$name")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  run_one "$name" "$program" "$corpus" &
done <"$list"
wait

failed=0
printf '%-28s %-8s %14s  %s\n' target result executions coverage
for name in "${names[@]}"; do
  dir=$work/$name
  status=$(cat "$dir/status" 2>/dev/null || echo 1)
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log.txt" | tail -n 1)
  coverage=$(grep -o 'cov: [0-9]*' "$dir/log.txt" | tail -n 1 || true)
  result=ok
  if [ "$status" -ne 0 ]; then
    result=FOUND
    failed=1
  fi
  printf '%-28s %-8s %14s  %s\n' "$name" "$result" "${executions:-?}" "${coverage:-cov: ?}"
done

if [ "$failed" -ne 0 ]; then
  for name in "${names[@]}"; do
    dir=$work/$name
    [ "$(cat "$dir/status" 2>/dev/null || echo 1)" -ne 0 ] || continue
    echo "== $name: $(ls "$dir/artifacts" | tr '\n' ' ')" >&2
    grep -m 20 -E 'ERROR|SUMMARY|runtime error' "$dir/log.txt" >&2 || true
    echo "full log: $dir/log.txt" >&2
  done
  exit 1
fi
