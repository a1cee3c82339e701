#!/usr/bin/env bash
# Whole-run benchmark of grimkit extract --deep, in one command:
#  1. an archive of $ENTRIES entries (default 8,000) holding textures, sound
#     banks and plain files (bench/grimkit/make_bench_archive.cpp);
#  2. hyperfine, a fresh output folder before every run, side by side in one
#     call: grimkit x --deep at -j 1, at -j 2, 4, ... up to the number of
#     processors, Unbaler on the same archive (the floor: the raw entries
#     written, nothing converted) and, with a baseline (BASELINE=<another
#     tree's bench build> or BASE_REV=<revision>, see scripts/lib.sh), the
#     baseline's grimkit at all threads; then the medians, the speed-up over
#     -j 1 and the time over Unbaler's;
#  3. the pipeline a user runs today: Unbaler on the archive, Pigmentor on the
#     textures, Soundsift on the banks, ffmpeg on each .vag to make a WAV
#     ($PIPELINE_RUNS=0 leaves it out);
#  4. the peak memory (/usr/bin/time -v) of -j 1 and -j N on a second archive
#     of $MEMORY_ENTRIES entries (default 40,000) and about $MEMORY_BYTES bytes
#     (default 500,000,000), against 64 MiB + N x the largest entry's work,
#     and the baseline's beside it.
# The inputs and outputs go to $BENCH_DIR (default /tmp/grimkit-bench), never
# into the repository. $RUNS (default 5) and $PIPELINE_RUNS (default 2) set
# the runs per command.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
BENCH_DIR=${BENCH_DIR:-/tmp/grimkit-bench}
ENTRIES=${ENTRIES:-8000}
RUNS=${RUNS:-5}
PIPELINE_RUNS=${PIPELINE_RUNS:-2}
MEMORY_ENTRIES=${MEMORY_ENTRIES:-40000}
MEMORY_BYTES=${MEMORY_BYTES:-500000000}
for value in ENTRIES RUNS MEMORY_ENTRIES MEMORY_BYTES; do
  case "${!value}" in '' | *[!0-9]* | 0) grim_die "$value must be a whole number above 0: '${!value}'" ;; esac
done
case "$PIPELINE_RUNS" in '' | *[!0-9]*) grim_die "PIPELINE_RUNS must be a whole number: '$PIPELINE_RUNS'" ;; esac
BENCH_DIR=$(grim_scratch grimkit-bench "$BENCH_DIR")
CORES=$(nproc)
BIN=$PWD/build/bench

grim_build bench . grimkit Unbaler Pigmentor Soundsift grimkit_make_bench_archive
GRIMKIT=$(grim_program "$BIN" grimkit)
UNBALER=$(grim_program "$BIN" Unbaler)
PIGMENTOR=$(grim_program "$BIN" Pigmentor)
SOUNDSIFT=$(grim_program "$BIN" Soundsift)
BASELINE=$(grim_baseline "${BASELINE:-}" grimkit)
OLD=
if [ -n "$BASELINE" ]; then
  OLD=$(grim_program "$BASELINE" grimkit)
fi

grim_machine_line
echo "== preparing $BENCH_DIR"
grim_fresh_scratch_dir BENCH_DIR "$BENCH_DIR"
mkdir -p "$BENCH_DIR/pipeline"
ARCHIVE=$BENCH_DIR/DATA.LNK
"$BIN/bench/grimkit/grimkit_make_bench_archive" "$ENTRIES" "$ARCHIVE"
cp "$ARCHIVE" "$BENCH_DIR/pipeline/DATA.LNK"
MEMORY_ARCHIVE=$BENCH_DIR/MEMORY.LNK
"$BIN/bench/grimkit/grimkit_make_bench_archive" "$MEMORY_ENTRIES" "$MEMORY_ARCHIVE" "$MEMORY_BYTES"

# The pipeline as a script of its own, so that hyperfine times all of it.
PIPELINE=$BENCH_DIR/pipeline.sh
cat >"$PIPELINE" <<PIPE
#!/usr/bin/env bash
set -euo pipefail
cd $(grim_q "$BENCH_DIR/pipeline")
$(grim_q "$UNBALER") DATA.LNK >/dev/null
find VEZODUZA_extracted -name '*.ssh' -exec $(grim_q "$PIGMENTOR") {} + >/dev/null
find VEZODUZA_extracted -name '*.SDT' -exec $(grim_q "$SOUNDSIFT") {} + >/dev/null
find VEZODUZA_extracted -name '*.vag' -exec sh -c 'ffmpeg -v error -nostdin -y -i "\$1" "\${1%.vag}.wav"' sh {} \;
PIPE
chmod +x "$PIPELINE"

echo "== whole runs"
job_counts=(1)
for ((n = 2; n < CORES; n *= 2)); do job_counts+=("$n"); done
[ "$CORES" -gt 1 ] && job_counts+=("$CORES")
commands=()
for n in "${job_counts[@]}"; do
  commands+=(-n "grimkit -j $n" "$(grim_q "$GRIMKIT") x --deep -q -j $n -C $(grim_q "$BENCH_DIR/out-$n") $(grim_q "$ARCHIVE")")
done
# Unbaler writes into the current folder: it runs in a folder of its own.
mkdir -p "$BENCH_DIR/raw"
cp "$ARCHIVE" "$BENCH_DIR/raw/DATA.LNK"
commands+=(-n "Unbaler" "cd $(grim_q "$BENCH_DIR/raw") && $(grim_q "$UNBALER") DATA.LNK >/dev/null")
if [ -n "$OLD" ]; then
  commands+=(-n "baseline grimkit -j $CORES"
    "$(grim_q "$OLD") x --deep -q -j $CORES -C $(grim_q "$BENCH_DIR/out-baseline") $(grim_q "$ARCHIVE")")
fi
hyperfine --warmup 1 --runs "$RUNS" \
  --prepare "rm -rf $(grim_q "$BENCH_DIR")/out-* $(grim_q "$BENCH_DIR/raw/VEZODUZA_extracted") && sync" \
  --export-json "$BENCH_DIR/grimkit-runs.json" --export-markdown "$BENCH_DIR/grimkit-runs.md" \
  "${commands[@]}"
cat "$BENCH_DIR/grimkit-runs.md"
if [ "$PIPELINE_RUNS" -gt 0 ]; then
  hyperfine --runs "$PIPELINE_RUNS" \
    --prepare "rm -rf $(grim_q "$BENCH_DIR/pipeline/VEZODUZA_extracted") && sync" \
    --export-json "$BENCH_DIR/pipeline-runs.json" --export-markdown "$BENCH_DIR/pipeline-runs.md" \
    -n "Unbaler + Pigmentor + Soundsift + ffmpeg" "$(grim_q "$PIPELINE")"
  cat "$BENCH_DIR/pipeline-runs.md"
fi
python3 - "$BENCH_DIR/grimkit-runs.json" "$BENCH_DIR/pipeline-runs.json" "$CORES" "$PIPELINE_RUNS" <<'PY'
import json, sys
runs = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
pipeline = json.load(open(sys.argv[2]))["results"][0]["median"] if int(sys.argv[4]) > 0 else None
cores = int(sys.argv[3])
one = runs["grimkit -j 1"]
floor = runs["Unbaler"]
print(f"processors: {cores}; medians")
for name, median in runs.items():
    line = f"{name:<24} {median:8.3f} s  x Unbaler: {median / floor:5.2f}"
    if name.startswith("grimkit -j "):
        jobs = int(name.split()[-1])
        line += f"  speed-up over -j 1: {one / median:5.2f} ({one / median / jobs:4.2f} per job)"
    if pipeline is not None:
        line += f"  over the pipeline: {pipeline / median:6.1f}"
    print(line)
if pipeline is not None:
    print(f"pipeline                 {pipeline:8.3f} s")
PY

echo "== peak memory, $(stat -c %s "$MEMORY_ARCHIVE") bytes, $MEMORY_ENTRIES entries"
# The largest entry is large.ssh, a 1024x1024 32-bit texture: its work is
# the decoded file, the RGBA picture and the PNG, each at most 4 MiB and a bit.
largest=$((3 * (4 * 1024 * 1024 + 64 * 1024)))
peak_of() {
  rm -rf "$BENCH_DIR/out-mem"
  /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
  rm -rf "$BENCH_DIR/out-mem"
}
for n in 1 "$CORES"; do
  peak_kib=$(peak_of "$GRIMKIT" x --deep -q -j "$n" -C "$BENCH_DIR/out-mem" "$MEMORY_ARCHIVE")
  limit_kib=$(((64 * 1024 * 1024 + n * largest) / 1024))
  line="-j $n: peak $peak_kib KiB; 64 MiB + $n x the largest entry's work = $limit_kib KiB"
  if [ -n "$OLD" ]; then
    line+="; baseline $(peak_of "$OLD" x --deep -q -j "$n" -C "$BENCH_DIR/out-mem" "$MEMORY_ARCHIVE") KiB"
  fi
  echo "$line"
done
# The outputs and messages of every run agree, and with the baseline's: each
# run in a folder of its own, with the same -C, so that the -v lines match.
check_run() {
  local label=$1 program=$2 jobs=$3
  mkdir -p "$BENCH_DIR/check/$label"
  (cd "$BENCH_DIR/check/$label" && "$program" x --deep -v -j "$jobs" -C out "$ARCHIVE" >messages 2>&1) || true
}
for n in "${job_counts[@]}"; do check_run "j$n" "$GRIMKIT" "$n"; done
[ -n "$OLD" ] && check_run baseline "$OLD" 1
for label in "${job_counts[@]/#/j}" ${OLD:+baseline}; do
  diff -r "$BENCH_DIR/check/j1" "$BENCH_DIR/check/$label" >/dev/null &&
    echo "$label: the same tree and messages as -j 1" || echo "$label: NOT the same as -j 1"
done
