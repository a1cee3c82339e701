#!/usr/bin/env bash
# Benchmarks of Unbaler, in one command:
#  1. the RefPack decoder in process (Google Benchmark) on three 24 MiB
#     corpora (files of /usr/include and /usr/share/doc; /usr/include joined;
#     shared libraries), beside its earlier form, a walk over the commands
#     that copies nothing and LZ4_decompress_safe, with the ratios;
#  2. whole runs (hyperfine, a fresh output folder before every run) of
#     Unbaler on an archive of a real tree, all stored and all compressed,
#     beside tar -xf, tar -xzf and lz4 tar of the same tree;
#  3. second runs: Unbaler over the tree that its run before left, beside
#     tar -xf over the same tree;
#  4. with $WINDOWS (a windows or windows-release build folder of this tree;
#     $BASELINE_WINDOWS beside it for another tree's), the Windows program
#     under Wine, first and second runs, beside tar -xf ($WINE_RUNS runs);
#  5. the peak memory of both Unbaler runs against archive + largest entry + 16 MiB.
# The big inputs go to $BENCH_DIR (default /tmp/unbaler-bench), never into
# the repository. $TREE_SOURCE (default /usr/include) is the tree.
#
# $BASELINE, when set, is the bench build folder of another tree; or
# $BASE_REV, a revision whose bench build is made in a scratch worktree
# (build/bench-base/, see grim_baseline in scripts/lib.sh): its decoder
# benchmark then runs in turns with this one, and its Unbaler in the same
# hyperfine call as this one, so that a busy machine slows both alike; the
# two are shown side by side (the decoder benchmark of a tree from before
# the walk and the reference shows only what it has).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
BENCH_DIR=${BENCH_DIR:-/tmp/unbaler-bench}
TREE_SOURCE=${TREE_SOURCE:-/usr/include}
RUNS=${RUNS:-10}
WINE_RUNS=${WINE_RUNS:-3}
REPETITIONS=${REPETITIONS:-5}
BIN=$PWD/build/bench
BENCH_DIR=$(grim_scratch unbaler-bench "$BENCH_DIR")
[ -d "$TREE_SOURCE" ] || grim_die "TREE_SOURCE is no folder: $TREE_SOURCE"
case $RUNS in '' | *[!0-9]* | 0) grim_die "RUNS must be a number of runs: '$RUNS'" ;; esac
case $REPETITIONS in '' | *[!0-9]* | 0) grim_die "REPETITIONS must be a number: '$REPETITIONS'" ;; esac
case $WINE_RUNS in '' | *[!0-9]* | 0) grim_die "WINE_RUNS must be a number of runs: '$WINE_RUNS'" ;; esac
grim_check_windows_builds Unbaler.exe
BASELINE=$(grim_baseline "${BASELINE:-}" Unbaler unbaler_refpack_bench)
if [ -n "$BASELINE" ]; then
  grim_check_build_dir BASELINE "$BASELINE" bench/unbaler/unbaler_refpack_bench
  OLD=$(grim_program "$BASELINE" Unbaler)
fi

grim_build bench . Unbaler unbaler_refpack_bench unbaler_make_bench_archive
UNBALER=$(grim_program "$BIN" Unbaler)

grim_machine_line
echo "== decoder (output bytes per second)"
# Rounds in turn, so that both sides (when there is a baseline) see the same
# moments of the machine; within one run of the benchmark the decoders of
# one corpus run one after the other, so their ratios are the steadiest
# figures. The walk (BM_RefpackWalkOnly) parses the commands and copies
# nothing: the ceiling of any decoder of the format.
results=$(mktemp -d)
for round in 1 2 3; do
  for side in baseline current; do
    bench="$BIN/bench/unbaler/unbaler_refpack_bench"
    if [ "$side" = baseline ]; then
      [ -n "${BASELINE:-}" ] || continue
      bench="$BASELINE/bench/unbaler/unbaler_refpack_bench"
    fi
    "$bench" --benchmark_filter='Decode|Decompress|Walk' --benchmark_repetitions="$REPETITIONS" \
      --benchmark_format=json >"$results/$side-$round.json"
  done
done
python3 - "$results" <<'PY'
import glob, json, statistics, sys
folder = sys.argv[1]
def runs(side):
    speeds = {}
    for path in sorted(glob.glob(f"{folder}/{side}-*.json")):
        for b in json.load(open(path))["benchmarks"]:
            if b.get("run_type") == "iteration":
                speeds.setdefault(b["run_name"], []).append(b["bytes_per_second"] / 1e9)
    return speeds
base, cur = runs("baseline"), runs("current")
count = len(next(iter(cur.values())))
print(f"{'benchmark':<34}{'baseline GB/s':>15}{'current GB/s':>15}{'current/baseline':>18}   (medians of {count} runs)")
for name in cur:
    c = statistics.median(cur[name])
    if name in base:
        b = statistics.median(base[name])
        print(f"{name:<34}{b:>15.3f}{c:>15.3f}{c / b:>18.3f}")
    else:
        print(f"{name:<34}{'-':>15}{c:>15.3f}{'-':>18}")
print()
print(f"{'corpus':<10}{'decode/LZ4':>12}{'reference/LZ4':>15}{'walk/LZ4':>10}{'decode/walk':>13}" +
      (f"{'baseline decode/LZ4':>21}" if base else ""))
for corpus in ("project", "text", "binary"):
    m = lambda side, bench: statistics.median(side[f"{bench}/{corpus}"])
    lz4 = m(cur, "BM_Lz4DecompressSafe")
    line = (f"{corpus:<10}{m(cur, 'BM_RefpackDecode') / lz4:>12.3f}{m(cur, 'BM_RefpackDecodeReference') / lz4:>15.3f}"
            f"{m(cur, 'BM_RefpackWalkOnly') / lz4:>10.3f}{m(cur, 'BM_RefpackDecode') / m(cur, 'BM_RefpackWalkOnly'):>13.3f}")
    if base:
        line += f"{m(base, 'BM_RefpackDecode') / m(base, 'BM_Lz4DecompressSafe'):>21.3f}"
    print(line)
PY
rm -rf "$results"

echo "== preparing $BENCH_DIR from $TREE_SOURCE"
grim_fresh_scratch_dir BENCH_DIR "$BENCH_DIR"
mkdir -p "$BENCH_DIR/tree" "$BENCH_DIR/stored" "$BENCH_DIR/compressed" "$BENCH_DIR/out"
# Regular files and folders only (the archive builder leaves links out too).
(cd "$TREE_SOURCE" && find . \( -type f -o -type d \) -print0 | tar --null --no-recursion -T - -cf -) |
  (cd "$BENCH_DIR/tree" && tar -xf -)
files=$(find "$BENCH_DIR/tree" -type f | wc -l)
bytes=$(du -sb "$BENCH_DIR/tree" | cut -f1)
largest=$(find "$BENCH_DIR/tree" -type f -printf '%s\n' | sort -n | tail -1)
echo "tree: $files files, $bytes bytes, largest file $largest bytes"
"$BIN/bench/unbaler/unbaler_make_bench_archive" "$BENCH_DIR/tree" stored "$BENCH_DIR/stored/tree.LNK"
"$BIN/bench/unbaler/unbaler_make_bench_archive" "$BENCH_DIR/tree" compressed "$BENCH_DIR/compressed/tree.LNK"
tar -C "$BENCH_DIR/tree" -cf "$BENCH_DIR/tree.tar" .
tar -C "$BENCH_DIR/tree" -czf "$BENCH_DIR/tree.tar.gz" .
tar -C "$BENCH_DIR/tree" --use-compress-program=lz4 -cf "$BENCH_DIR/tree.tar.lz4" .
ls -l "$BENCH_DIR"/tree.tar* "$BENCH_DIR"/*/tree.LNK

echo "== whole runs"
D=$BENCH_DIR
# hyperfine hands each command to a shell: every path in it is quoted.
baseline_runs=()
if [ -n "${BASELINE:-}" ]; then
  baseline_runs=(-n "baseline Unbaler, stored" "$(grim_q "$OLD" "$D/stored/tree.LNK")"
                 -n "baseline Unbaler, compressed" "$(grim_q "$OLD" "$D/compressed/tree.LNK")")
fi
hyperfine --warmup 1 --runs "$RUNS" \
  --prepare "rm -rf -- $(grim_q "$D/stored/VEZODUZA_extracted" "$D/compressed/VEZODUZA_extracted" "$D/out") && mkdir -- $(grim_q "$D/out") && sync" \
  --export-markdown "$D/whole-runs.md" --export-json "$D/whole-runs.json" \
  -n "Unbaler, stored" "$(grim_q "$UNBALER" "$D/stored/tree.LNK")" \
  -n "Unbaler, compressed" "$(grim_q "$UNBALER" "$D/compressed/tree.LNK")" \
  "${baseline_runs[@]}" \
  -n "tar -xf" "$(grim_q tar -xf "$D/tree.tar" -C "$D/out")" \
  -n "tar -xzf" "$(grim_q tar -xzf "$D/tree.tar.gz" -C "$D/out")" \
  -n "lz4 tar" "$(grim_q tar --use-compress-program=lz4 -xf "$D/tree.tar.lz4" -C "$D/out")"
cat "$D/whole-runs.md"
# Each Unbaler run against tar -xf of the same tree, by medians.
python3 - "$D/whole-runs.json" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
for name, median in results.items():
    if "Unbaler" in name:
        print(f"{name}: {median / results['tar -xf']:.3f} x tar -xf (medians)")
PY

echo "== second runs, over the tree that the run before left"
# Nothing is removed: after the warmup every run replaces the files of the
# one before, and tar -xf extracts over its own earlier tree.
second_runs=()
if [ -n "${BASELINE:-}" ]; then
  second_runs=(-n "baseline Unbaler, stored, second run" "$(grim_q "$OLD" "$D/stored/tree.LNK")")
fi
rm -rf -- "$D/out" && mkdir -- "$D/out"
hyperfine --warmup 1 --runs "$RUNS" --prepare sync --export-markdown "$D/second-runs.md" \
  -n "Unbaler, stored, second run" "$(grim_q "$UNBALER" "$D/stored/tree.LNK")" \
  "${second_runs[@]}" \
  -n "tar -xf over the same tree" "$(grim_q tar -xf "$D/tree.tar" -C "$D/out")"
cat "$D/second-runs.md"

if [ -n "${WINDOWS:-}" ]; then
  grim_wine_setup
  echo "== the Windows program under Wine"
  wine_first=() wine_second=()
  for side in current baseline; do
    program=$WINDOWS_PROGRAM label="Unbaler.exe"
    if [ "$side" = baseline ]; then
      [ -n "${BASELINE_WINDOWS:-}" ] || continue
      program=$BASELINE_WINDOWS_PROGRAM label="baseline Unbaler.exe"
    fi
    for kind in stored compressed; do
      wine_first+=(-n "$label, $kind" "$(grim_q "$GRIM_WINE" "$program" "$D/$kind/tree.LNK")")
    done
    wine_second+=(-n "$label, stored, second run" "$(grim_q "$GRIM_WINE" "$program" "$D/stored/tree.LNK")")
  done
  hyperfine --warmup 1 --runs "$WINE_RUNS" --export-markdown "$D/wine-runs.md" \
    --prepare "rm -rf -- $(grim_q "$D/stored/VEZODUZA_extracted" "$D/compressed/VEZODUZA_extracted" "$D/out") && mkdir -- $(grim_q "$D/out") && sync" \
    "${wine_first[@]}" \
    -n "tar -xf" "$(grim_q tar -xf "$D/tree.tar" -C "$D/out")"
  cat "$D/wine-runs.md"
  hyperfine --warmup 1 --runs "$WINE_RUNS" --prepare sync --export-markdown "$D/wine-second-runs.md" \
    "${wine_second[@]}" \
    -n "tar -xf over the same tree" "$(grim_q tar -xf "$D/tree.tar" -C "$D/out")"
  cat "$D/wine-second-runs.md"
fi

echo "== peak memory"
for kind in stored compressed; do
  rm -rf "$D/$kind/VEZODUZA_extracted"
  archive=$(stat -c %s "$D/$kind/tree.LNK")
  peak_kib=$(/usr/bin/time -f '%M' "$UNBALER" "$D/$kind/tree.LNK" 2>&1 >/dev/null | tail -1)
  limit_kib=$(((archive + largest + 16 * 1024 * 1024) / 1024))
  echo "$kind: peak $peak_kib KiB, limit (archive + largest entry + 16 MiB) $limit_kib KiB"
  # The extraction must reproduce the tree exactly.
  diff -r "$D/tree" "$D/$kind/VEZODUZA_extracted" >/dev/null && echo "$kind: extracted tree identical"
done
