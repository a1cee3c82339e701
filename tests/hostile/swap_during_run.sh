#!/bin/sh
# Swaps a folder of Unbaler's output tree for a link to a victim folder while
# Unbaler extracts a 30,000-entry archive, and counts what landed in the
# victim. Run by hand against a release build:
#   tests/hostile/swap_during_run.sh build/release/bin/Unbaler build/dev/bench/unbaler/unbaler_make_bench_archive [rounds]
# Each round: a fresh tree, the swap 50 ms after the start (one
# renameat2(RENAME_EXCHANGE) of VEZODUZA_extracted/sub and a link to victim/),
# the run's status and last line, and how many files the victim holds
# beyond its own one.
set -eu
unbaler=$(realpath "$1")
maker=$(realpath "$2")
rounds=${3:-6}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/source/sub"
i=0
while [ "$i" -lt 30000 ]; do
  printf 'entry %d\n' "$i" >"$work/source/sub/f$i"
  i=$((i + 1))
done
"$maker" "$work/source" stored "$work/big.LNK" >/dev/null

round=1
while [ "$round" -le "$rounds" ]; do
  rm -rf "$work/run"
  mkdir -p "$work/run/victim"
  echo "the victim's own file" >"$work/run/victim/f29999"
  cp "$work/big.LNK" "$work/run/big.LNK"
  (cd "$work/run" && "$unbaler" big.LNK >out.txt 2>err.txt; echo $? >status) &
  python3 - "$work/run" <<'PY'
import ctypes, os, sys, time
run = sys.argv[1]
libc = ctypes.CDLL(None, use_errno=True)
RENAME_EXCHANGE = 2
sub = os.path.join(run, "VEZODUZA_extracted", "sub")
link = os.path.join(run, "VEZODUZA_extracted", "link")
deadline = time.time() + 5
while not os.path.isdir(sub) and time.time() < deadline:
    time.sleep(0.001)
time.sleep(0.05)
os.symlink(os.path.join(run, "victim"), link)
if libc.renameat2(-100, sub.encode(), -100, link.encode(), RENAME_EXCHANGE) != 0:
    print("swap failed:", os.strerror(ctypes.get_errno()))
PY
  wait
  landed=$(($(ls "$work/run/victim" | wc -l) - 1))
  victim_file=$(cat "$work/run/victim/f29999")
  printf 'round %d: status %s, %d files landed in victim/, victim/f29999 holds "%s", last line: %s\n' \
    "$round" "$(cat "$work/run/status")" "$landed" "$victim_file" \
    "$(tail -n 1 "$work/run/err.txt" "$work/run/out.txt" 2>/dev/null | grep -v '^==>' | grep . | tail -n 1)"
  round=$((round + 1))
done
