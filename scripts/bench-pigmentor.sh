#!/usr/bin/env bash
# Pigmentor's benchmarks, in one command: builds the bench preset, makes the
# 4096 x 4096 painted picture (as a 32-bit and an 8-bit SSH texture and as
# raw RGBA for the peers), runs the in-process benchmarks, then hyperfine
# with Pillow and ImageMagick doing the same job, and peak memory.
#
#   scripts/bench-pigmentor.sh [PREVIOUS]
# PREVIOUS: the bench build folder of an earlier tree; or, with $BASE_REV
#   set instead, that revision's bench build is made in a scratch worktree
#   (build/bench-base/, see grim_baseline in scripts/lib.sh). Its benchmark
#   program and Pigmentor then run beside this tree's, taking turns, so that
#   the load of the machine falls on both alike.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
previous=$(grim_baseline "${1:-}" Pigmentor pigmentor_bench)
if [ -n "$previous" ]; then
  grim_check_build_dir PREVIOUS "$previous" bench/pigmentor/pigmentor_bench
  old=$(grim_program "$previous" Pigmentor)
fi
grim_build bench
build=build/bench
pigmentor=$(grim_program "$PWD/$build" Pigmentor)
data=$(grim_scratch pigmentor-bench)
grim_fresh_scratch_dir "the benchmark's folder" "$data"
mkdir -p "$data/now" "$data/previous"
"$build/tests/fixtures/pigmentor/pigmentor_make_samples" bench "$data"
# The same input files (hard links) beside each program's outputs.
for texture in bench_32bit bench_8bit; do
  ln "$data/$texture.ssh" "$data/now/$texture.ssh"
  ln "$data/$texture.ssh" "$data/previous/$texture.ssh"
done

grim_machine_line
echo "== in process (bytes of input per second)"
bench=$build/bench/pigmentor/pigmentor_bench
if [ -z "$previous" ]; then
  "$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
else
  for round in 1 2 3; do
    for side in previous now; do
      program=$bench
      [ "$side" = previous ] && program=$previous/bench/pigmentor/pigmentor_bench
      "$program" --benchmark_repetitions=3 --benchmark_out_format=json \
        --benchmark_out="$data/google-benchmark-$side-$round.json" >/dev/null 2>&1
    done
  done
  echo "median real time of 9 runs each (3 turns of 3 repetitions), ms"
  /usr/bin/python3 - "$data" <<'SUMMARY'
import glob, json, statistics, sys
times = {}
for path in sorted(glob.glob(sys.argv[1] + "/google-benchmark-*.json")):
    side = path.rsplit("-", 2)[1]
    for run in json.load(open(path))["benchmarks"]:
        if run.get("run_type") == "iteration":
            times.setdefault(run["name"], {}).setdefault(side, []).append(run["real_time"])
print(f"{'benchmark':30} {'previous':>9} {'now':>9} {'now/previous':>12}")
for name, sides in times.items():
    before, now = statistics.median(sides["previous"]), statistics.median(sides["now"])
    print(f"{name:30} {before:9.2f} {now:9.2f} {now / before:12.3f}")
SUMMARY
fi

echo "== whole runs"
# hyperfine hands each command to a shell: every path in it is quoted.
pillow_script="import sys; from PIL import Image; Image.frombytes('RGBA', (4096, 4096), open(sys.argv[1], 'rb').read()).save(sys.argv[2], compression='tga_rle')"
pillow=$(grim_q /usr/bin/python3 -c "$pillow_script" "$data/bench.rgba" "$data/pillow.tga")
magick=$(grim_q /usr/bin/convert -size 4096x4096 -depth 8 "rgba:$data/bench.rgba" -compress RLE "$data/magick.tga")
runs=(-n "Pigmentor 32-bit" "$(grim_q "$pigmentor" "$data/now/bench_32bit.ssh")"
      -n "Pigmentor 8-bit" "$(grim_q "$pigmentor" "$data/now/bench_8bit.ssh")")
if [ -n "$previous" ]; then
  runs=(-n "previous Pigmentor 32-bit" "$(grim_q "$old" "$data/previous/bench_32bit.ssh")" "${runs[0]}" "${runs[1]}" "${runs[2]}"
        -n "previous Pigmentor 8-bit" "$(grim_q "$old" "$data/previous/bench_8bit.ssh")" "${runs[3]}" "${runs[4]}" "${runs[5]}")
fi
hyperfine --warmup 2 --runs 10 --export-markdown "$data/hyperfine.md" "${runs[@]}" \
  -n "Pillow" "$pillow" \
  -n "ImageMagick" "$magick"
if [ -n "$previous" ]; then
  for texture in bench_32bit bench_8bit; do
    cmp "$data/previous/$texture.tga" "$data/now/$texture.tga" && echo "$texture.tga: the same bytes from both"
  done
fi

echo "== peak memory (maximum resident set size)"
for texture in bench_32bit bench_8bit; do
  /usr/bin/time -f "Pigmentor $texture: %M KiB" "$pigmentor" "$data/now/$texture.ssh" >/dev/null
done
ls -l "$data" "$data/now"
