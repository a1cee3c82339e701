#!/usr/bin/env bash
# The four programs against a baseline build, whole runs side by side:
#   BASE_REV=8a42678 scripts/bench-programs.sh      # the baseline built from a revision
#   scripts/bench-programs.sh BUILD                 # or a build folder of either layout
# Inputs (made once under the scratch folder by this tree's generators): two
# 4096 x 4096 textures (32-bit and 8-bit), an archive of /usr/include stored
# and RefPack-compressed, a bank of 2,000 sounds and grimkit's 8,000-entry
# benchmark archive. For each measure one hyperfine call runs the baseline's
# and this tree's program in turn ($RUNS runs each, default 12, after 2 warm-up
# runs); a command that extracts first removes the output of the run before.
# The table gives the median and the fastest wall time and the mean CPU time
# (user + system) of each, in milliseconds.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
RUNS=${RUNS:-12}
case "$RUNS" in '' | *[!0-9]* | 0) grim_die "RUNS must be a whole number above 0: '$RUNS'" ;; esac
TREE_SOURCE=${TREE_SOURCE:-/usr/include}
[ -d "$TREE_SOURCE" ] || grim_die "TREE_SOURCE is no folder: $TREE_SOURCE"
command -v hyperfine >/dev/null || grim_die "hyperfine is missing (scripts/setup.sh bench)"

baseline=$(grim_baseline "${1:-}" Pigmentor Unbaler Soundsift grimkit)
[ -n "$baseline" ] || grim_die "give a baseline build folder, or BASE_REV"
grim_build bench . Pigmentor Unbaler Soundsift grimkit pigmentor_make_samples grimkit_make_bench_archive \
  unbaler_make_bench_archive make_soundsift_bench_bank
now=$PWD/build/bench
data=$(grim_scratch bench-programs)
grim_fresh_scratch_dir "the benchmark's folder" "$data"
grim_machine_line

echo "== inputs in $data"
mkdir -p "$data/input/tree"
"$now/tests/fixtures/pigmentor/pigmentor_make_samples" bench "$data/input" >/dev/null
(cd "$TREE_SOURCE" && find . \( -type f -o -type d \) -print0 | tar --null --no-recursion -T - -cf -) |
  (cd "$data/input/tree" && tar -xf -)
"$now/bench/unbaler/unbaler_make_bench_archive" "$data/input/tree" stored "$data/input/stored.LNK"
"$now/bench/unbaler/unbaler_make_bench_archive" "$data/input/tree" compressed "$data/input/compressed.LNK"
"$now/bench/soundsift/make_soundsift_bench_bank" "$data/input/BIG.SDT" 2000 100000 table
"$now/bench/grimkit/grimkit_make_bench_archive" 8000 "$data/input/DATA.LNK"
for side in before after; do
  mkdir -p "$data/$side"
  for file in bench_32bit.ssh bench_8bit.ssh stored.LNK compressed.LNK BIG.SDT DATA.LNK; do
    ln "$data/input/$file" "$data/$side/$file"
  done
done

# measure LABEL TEMPLATE: @P stands for the side's program folder lookup
# (@P{Name}), @W for the side's work folder.
measure() {
  local label=$1 template=$2 args=() side build command name
  for side in before after; do
    [ "$side" = before ] && build=$baseline || build=$now
    command=${template//@W/$(grim_q "$data/$side")}
    for name in Pigmentor Unbaler Soundsift grimkit; do
      command=${command//@P\{$name\}/$(grim_q "$(grim_program "$build" "$name")")}
    done
    args+=(-n "$side $label" "$command")
  done
  hyperfine --style none -w 2 -r "$RUNS" --export-json "$data/run.json" "${args[@]}" >/dev/null 2>"$data/hyperfine.log" ||
    { cat "$data/hyperfine.log" >&2; grim_die "hyperfine failed on $label"; }
  python3 - "$data/run.json" <<'PY'
import json, statistics, sys
for run in json.load(open(sys.argv[1]))["results"]:
    times = run["times"]
    print(f"| {run['command']} | {statistics.median(times) * 1000:.1f} | {min(times) * 1000:.1f} "
          f"| {(run['user'] + run['system']) * 1000:.1f} |")
PY
}

echo "| run | median wall ms | fastest wall ms | mean CPU ms |"
echo "|:---|---:|---:|---:|"
measure "Pigmentor 32-bit" "@P{Pigmentor} @W/bench_32bit.ssh"
measure "Pigmentor 8-bit" "@P{Pigmentor} @W/bench_8bit.ssh"
measure "Unbaler stored" "cd @W && rm -rf VEZODUZA_extracted && @P{Unbaler} stored.LNK"
measure "Unbaler compressed" "cd @W && rm -rf VEZODUZA_extracted && @P{Unbaler} compressed.LNK"
measure "Soundsift" "cd @W && rm -rf BIG_extracted && @P{Soundsift} BIG.SDT"
measure "grimkit list" "@P{grimkit} list @W/DATA.LNK"
measure "grimkit extract --deep -j 1" "rm -rf @W/out && @P{grimkit} x --deep -j 1 -C @W/out @W/DATA.LNK"
measure "grimkit extract --deep" "rm -rf @W/out && @P{grimkit} x --deep -C @W/out @W/DATA.LNK"
measure "grimkit pack --store" "@P{grimkit} pack $(grim_q "$data/input/tree") -o @W/packed.LNK --store"
measure "grimkit pack --like" \
  "@P{grimkit} pack $(grim_q "$data/input/tree") -o @W/like.LNK --like $(grim_q "$data/input/stored.LNK")"
