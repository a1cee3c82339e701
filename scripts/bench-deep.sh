#!/usr/bin/env bash
# Whole-run benchmark of grimkit pack --deep against extract --deep:
#  1. the benchmark archive of $ENTRIES entries (default 8,000;
#     bench/grimkit/make_bench_archive.cpp), extracted once with --deep into
#     unchanged/, and a copy edited/ in which one 128x128 32-bit picture
#     (f0/e8.png) is replaced by another of its size (f0/e16.png);
#  2. $RUNS rounds (default 7, after one warm-up round), each running in turn
#     at -j 1 and at -j $(nproc): extract --deep into a fresh folder (removed
#     before the run, outside the timing), pack --deep --like of unchanged/,
#     pack --deep --like of edited/; so the commands meet the same load on
#     a shared machine;
#  3. the median wall time of each, and pack's time over extract's, held to
#     at most 2 (unchanged) and 2.5 (one edited picture); the unchanged pack
#     must be the archive byte for byte;
#  4. peak memory (/usr/bin/time, maximum resident set size) of pack --deep
#     and pack --deep --compact of both trees on all processors, against the
#     archive's size + 64 MiB.
# BASELINE is a build folder of another revision (or BASE_REV a revision to build) holding grimkit (a
# bench build of main, say): its packs run in the same rounds, beside these.
# The files go to $BENCH_DIR (default build/deep-bench), never elsewhere in
# the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
BENCH_DIR=${BENCH_DIR:-}
ENTRIES=${ENTRIES:-8000}
RUNS=${RUNS:-7}
for value in ENTRIES RUNS; do
  case "${!value}" in '' | *[!0-9]* | 0) grim_die "$value must be a whole number above 0: '${!value}'" ;; esac
done
BENCH_DIR=$(grim_scratch deep-bench "$BENCH_DIR")
CORES=$(nproc)
BIN=$PWD/build/bench

grim_build bench . grimkit grimkit_make_bench_archive
GRIMKIT=$(grim_program "$BIN" grimkit)
# A baseline build folder (BASELINE) or revision (BASE_REV), as the other
# benchmarks take it (grim_baseline in lib.sh).
BASELINE=$(grim_baseline "${BASELINE:-}" grimkit)
BASE=""
[ -z "$BASELINE" ] || BASE=$(grim_program "$BASELINE" grimkit)

grim_machine_line
echo "== preparing $BENCH_DIR"
grim_fresh_scratch_dir BENCH_DIR "$BENCH_DIR"
ARCHIVE=$BENCH_DIR/DATA.LNK
"$BIN/bench/grimkit/grimkit_make_bench_archive" "$ENTRIES" "$ARCHIVE"
"$GRIMKIT" x --deep -q -C "$BENCH_DIR/unchanged" "$ARCHIVE"
cp -r "$BENCH_DIR/unchanged" "$BENCH_DIR/edited"
cp "$BENCH_DIR/edited/DATA/f0/e16.png" "$BENCH_DIR/edited/DATA/f0/e8.png"
"$GRIMKIT" pack "$BENCH_DIR/unchanged/DATA" -o "$BENCH_DIR/check.LNK" --like "$ARCHIVE" --deep
cmp "$BENCH_DIR/check.LNK" "$ARCHIVE" || grim_die "pack --deep of the unchanged extraction is not the archive"

echo "== $RUNS rounds, processors: $CORES"
status=0
python3 - "$GRIMKIT" "$BENCH_DIR" "$RUNS" "$CORES" "$BASE" <<'PY' || status=$?
import shutil, statistics, subprocess, sys, time
grimkit, work, runs, cores, baseline = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
archive = f"{work}/DATA.LNK"
def extract(j):
    return [grimkit, "x", "--deep", "-q", "-j", str(j), "-C", f"{work}/out", archive]
def pack(tree, j, program=grimkit):
    return [program, "pack", f"{work}/{tree}/DATA", "-o", f"{work}/packed.LNK", "--like", archive, "--deep",
            "-j", str(j)]
jobs = [1] if cores == 1 else [1, cores]
commands = []
for j in jobs:
    commands += [(f"extract --deep -j {j}", extract(j)), (f"pack --deep unchanged -j {j}", pack("unchanged", j)),
                 (f"pack --deep one edited picture -j {j}", pack("edited", j))]
    if baseline:
        commands += [(f"baseline pack --deep unchanged -j {j}", pack("unchanged", j, baseline)),
                     (f"baseline pack --deep one edited picture -j {j}", pack("edited", j, baseline))]
times = {name: [] for name, _ in commands}
for round in range(runs + 1):
    for name, command in commands:
        shutil.rmtree(f"{work}/out", ignore_errors=True)
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if round > 0:
            times[name].append(elapsed)
median = {name: statistics.median(values) for name, values in times.items()}
print("| run | median wall ms | fastest wall ms | over extract |")
print("|:---|---:|---:|---:|")
failed = False
for j in jobs:
    base = median[f"extract --deep -j {j}"]
    for name, limit in ((f"extract --deep -j {j}", None), (f"pack --deep unchanged -j {j}", 2.0),
                        (f"pack --deep one edited picture -j {j}", 2.5)):
        ratio = median[name] / base
        mark = "" if limit is None else f"{ratio:.2f} x (at most {limit})"
        print(f"| {name} | {median[name] * 1000:.0f} | {min(times[name]) * 1000:.0f} | {mark} |")
        failed = failed or (limit is not None and ratio > limit)
    for name in (f"baseline pack --deep unchanged -j {j}", f"baseline pack --deep one edited picture -j {j}"):
        if name in median:
            print(f"| {name} | {median[name] * 1000:.0f} | {min(times[name]) * 1000:.0f} | {median[name] / base:.2f} x |")
sys.exit(1 if failed else 0)
PY

SIZE=$(stat -c %s "$ARCHIVE")
echo "== peak memory, -j $CORES (goal: the archive's $SIZE bytes + 64 MiB = $((SIZE / 1024 + 64 * 1024)) KiB)"
for name in new base; do
  program=$GRIMKIT
  [ "$name" = new ] || program=$BASE
  [ -n "$program" ] || continue
  for tree in unchanged edited; do
    for extra in "" --compact; do
      /usr/bin/time -f '%e s, %M KiB' -o "$BENCH_DIR/peak.txt" "$program" pack "$BENCH_DIR/$tree/DATA" \
        -o "$BENCH_DIR/packed.LNK" --like "$ARCHIVE" --deep -j "$CORES" $extra >/dev/null 2>&1 ||
        echo "(status $?)" >>"$BENCH_DIR/peak.txt"
      printf '%-5s pack --deep %-9s %-9s %s\n' "$name" "$tree" "$extra" "$(tr '\n' ' ' <"$BENCH_DIR/peak.txt")"
    done
  done
done
exit $status
