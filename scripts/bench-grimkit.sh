#!/usr/bin/env bash
# Whole-run benchmark of grimkit extract --deep, in one command:
#  1. an archive of $ENTRIES entries (default 8,000) holding textures, sound
#     banks and plain files (bench/grimkit/make_bench_archive.cpp);
#  2. hyperfine, a fresh output folder before every run, side by side:
#     grimkit x --deep at -j 1, at -j 2, 4, ... up to the number of
#     processors, and the pipeline a user runs today: Unbaler on the archive,
#     Pigmentor on the textures, Soundsift on the banks, ffmpeg on each .vag
#     to make a WAV; then the speed-up over -j 1 and over the pipeline;
#  3. the peak memory (/usr/bin/time -v) of -j 1 and -j N beside the archive
#     (held whole, as Unbaler holds it) plus N x the largest entry's buffers
#     plus 32 MiB.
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
for value in ENTRIES RUNS PIPELINE_RUNS; do
  case "${!value}" in '' | *[!0-9]* | 0) grim_die "$value must be a whole number above 0: '${!value}'" ;; esac
done
BENCH_DIR=$(grim_scratch grimkit-bench "$BENCH_DIR")
CORES=$(nproc)
BIN=$PWD/build/bench

grim_build bench . grimkit Unbaler Pigmentor Soundsift grimkit_make_bench_archive
GRIMKIT=$(grim_program "$BIN" grimkit)
UNBALER=$(grim_program "$BIN" Unbaler)
PIGMENTOR=$(grim_program "$BIN" Pigmentor)
SOUNDSIFT=$(grim_program "$BIN" Soundsift)

grim_machine_line
echo "== preparing $BENCH_DIR"
grim_fresh_scratch_dir BENCH_DIR "$BENCH_DIR"
mkdir -p "$BENCH_DIR/pipeline"
ARCHIVE=$BENCH_DIR/DATA.LNK
"$BIN/bench/grimkit/grimkit_make_bench_archive" "$ENTRIES" "$ARCHIVE"
cp "$ARCHIVE" "$BENCH_DIR/pipeline/DATA.LNK"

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
hyperfine --warmup 1 --runs "$RUNS" \
  --prepare "rm -rf $(grim_q "$BENCH_DIR")/out-* && sync" \
  --export-json "$BENCH_DIR/grimkit-runs.json" --export-markdown "$BENCH_DIR/grimkit-runs.md" \
  "${commands[@]}"
hyperfine --runs "$PIPELINE_RUNS" \
  --prepare "rm -rf $(grim_q "$BENCH_DIR/pipeline/VEZODUZA_extracted") && sync" \
  --export-json "$BENCH_DIR/pipeline-runs.json" --export-markdown "$BENCH_DIR/pipeline-runs.md" \
  -n "Unbaler + Pigmentor + Soundsift + ffmpeg" "$(grim_q "$PIPELINE")"
cat "$BENCH_DIR/grimkit-runs.md" "$BENCH_DIR/pipeline-runs.md"
python3 - "$BENCH_DIR/grimkit-runs.json" "$BENCH_DIR/pipeline-runs.json" "$CORES" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
pipeline = json.load(open(sys.argv[2]))["results"][0]["mean"]
cores = int(sys.argv[3])
one = runs["grimkit -j 1"]
print(f"processors: {cores}")
for name, mean in runs.items():
    jobs = int(name.split()[-1])
    print(f"{name:<16} {mean:8.3f} s  speed-up over -j 1: {one / mean:5.2f} "
          f"({one / mean / jobs:4.2f} per job)  over the pipeline: {pipeline / mean:6.1f}")
print(f"pipeline         {pipeline:8.3f} s")
PY

echo "== peak memory"
# The largest entry is large.ssh, a 1024x1024 32-bit texture: its buffers are
# the decoded file, the RGBA picture and the PNG, each at most 4 MiB and a bit.
largest=$((3 * (4 * 1024 * 1024 + 64 * 1024)))
archive=$(stat -c %s "$ARCHIVE")
for n in 1 "$CORES"; do
  rm -rf "$BENCH_DIR/out-mem"
  peak_kib=$(/usr/bin/time -v "$GRIMKIT" x --deep -q -j "$n" -C "$BENCH_DIR/out-mem" "$ARCHIVE" 2>&1 >/dev/null |
    sed -n 's/.*Maximum resident set size (kbytes): //p')
  limit_kib=$(((archive + n * largest + 32 * 1024 * 1024) / 1024))
  echo "-j $n: peak $peak_kib KiB; archive + $n x largest entry's buffers + 32 MiB = $limit_kib KiB"
done
# The outputs of every run agree.
for n in "${job_counts[@]}"; do
  "$GRIMKIT" x --deep -q -j "$n" -C "$BENCH_DIR/check-$n" "$ARCHIVE"
done
for n in "${job_counts[@]}"; do
  diff -r "$BENCH_DIR/check-1" "$BENCH_DIR/check-$n" >/dev/null && echo "-j $n: the same tree as -j 1"
done
