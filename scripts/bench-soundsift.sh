#!/usr/bin/env bash
# Soundsift's benchmarks, in one command:
#   scripts/bench-soundsift.sh [BASELINE]
# 1. Google Benchmark: the extraction loops in process (bank in memory).
# 2. hyperfine: the program on a bank of 2,000 entries (about 210 MB), against
#    tar -xf of the same files, each run into a fresh folder.
#    Then second runs: Soundsift over the folder that its run before left,
#    beside tar -xf over the same tree.
# 3. With WINDOWS (a windows or windows-release build folder of this tree;
#    BASELINE_WINDOWS beside it for another tree's), the Windows program under
#    Wine in the same way, WINE_RUNS runs (default 3).
# 4. Peak memory of the program on that bank (/usr/bin/time -v).
# BASELINE, when given, is the bench build folder of another tree (an older
# version, say: build/bench of its checkout), or, with $BASE_REV set
# instead, that revision's bench build, made in a scratch worktree
# (build/bench-base/, see grim_baseline in scripts/lib.sh); its Soundsift runs in the same
# hyperfine call and its in-process benchmark by turns with this one's, so
# that the machine's noise hits both alike.
# Everything large is generated under build/bench-soundsift/, never committed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
WINE_RUNS=${WINE_RUNS:-3}
case $WINE_RUNS in '' | *[!0-9]* | 0) grim_die "WINE_RUNS must be a number of runs: '$WINE_RUNS'" ;; esac
grim_check_windows_builds Soundsift.exe
baseline=$(grim_baseline "${1:-}" Soundsift soundsift_bench)
if [ -n "$baseline" ]; then
  grim_check_build_dir BASELINE "$baseline" bench/soundsift/soundsift_bench
  old=$(grim_program "$baseline" Soundsift)
fi
grim_build bench >/dev/null
bin="$PWD/build/bench"
soundsift=$(grim_program "$bin" Soundsift)
work=$(grim_scratch bench-soundsift)
entries=2000
entry_size=104858   # 2,000 x 104,858 bytes = 209.7 MB of sound data
grim_fresh_scratch_dir "the benchmark's folder" "$work"

grim_machine_line
echo "== in process (Google Benchmark, median of 5)"
run_bench() { "$1/bench/soundsift/soundsift_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; }
if [ -n "$baseline" ]; then
  for turn in 1 2; do
    echo "-- baseline, turn $turn"; run_bench "$baseline"
    echo "-- this tree, turn $turn"; run_bench "$bin"
  done
else
  run_bench "$bin"
fi

for layout in table inline; do
  bank="$work/BIG_$layout.SDT"
  folder="$work/BIG_${layout}_extracted"
  "$bin/bench/soundsift/make_soundsift_bench_bank" "$bank" "$entries" "$entry_size" "$layout"
  # The same files for tar: what Soundsift makes of the bank.
  "$soundsift" "$bank" >/dev/null
  tar -cf "$work/$layout.tar" -C "$work" "BIG_${layout}_extracted"
  mkdir -p "$work/tar_out"

  echo "== $layout layout: Soundsift vs tar -xf (hyperfine)"
  # hyperfine hands each command to a shell: every path in it is quoted.
  commands=(-n "Soundsift ($layout)" "$(grim_q "$soundsift" "$bank")")
  if [ -n "$baseline" ]; then
    commands+=(-n "baseline Soundsift ($layout)" "$(grim_q "$old" "$bank")")
  fi
  hyperfine --warmup 2 --runs 15 \
    --export-markdown "$work/hyperfine_$layout.md" \
    --prepare "rm -rf -- $(grim_q "$folder" "$work/tar_out") && mkdir -- $(grim_q "$work/tar_out")" \
    "${commands[@]}" \
    -n "tar -xf" "$(grim_q tar -xf "$work/$layout.tar" -C "$work/tar_out")"

  echo "== $layout layout: second runs, over the folder that the run before left"
  seconds=(-n "Soundsift ($layout), second run" "$(grim_q "$soundsift" "$bank")")
  if [ -n "$baseline" ]; then
    seconds+=(-n "baseline Soundsift ($layout), second run" "$(grim_q "$old" "$bank")")
  fi
  hyperfine --warmup 1 --runs 15 --prepare sync \
    --export-markdown "$work/hyperfine_${layout}_second.md" \
    "${seconds[@]}" \
    -n "tar -xf over the same tree" "$(grim_q tar -xf "$work/$layout.tar" -C "$work/tar_out")"

  if [ -n "${WINDOWS:-}" ]; then
    [ -n "${GRIM_WINE:-}" ] || grim_wine_setup
    echo "== $layout layout: the Windows program under Wine, first and second runs"
    wine_runs=()
    for program in "$WINDOWS_PROGRAM" "${BASELINE_WINDOWS_PROGRAM:-}"; do
      [ -n "$program" ] || continue
      label="Soundsift.exe ($layout)"
      [ "$program" = "$WINDOWS_PROGRAM" ] || label="baseline $label"
      wine_runs+=(-n "$label" "$(grim_q "$GRIM_WINE" "$program" "$bank")")
    done
    hyperfine --warmup 1 --runs "$WINE_RUNS" \
      --export-markdown "$work/wine_$layout.md" \
      --prepare "rm -rf -- $(grim_q "$folder" "$work/tar_out") && mkdir -- $(grim_q "$work/tar_out") && sync" \
      "${wine_runs[@]}" \
      -n "tar -xf" "$(grim_q tar -xf "$work/$layout.tar" -C "$work/tar_out")"
    hyperfine --warmup 1 --runs "$WINE_RUNS" --prepare sync \
      --export-markdown "$work/wine_${layout}_second.md" \
      "${wine_runs[@]}" \
      -n "tar -xf over the same tree" "$(grim_q tar -xf "$work/$layout.tar" -C "$work/tar_out")"
  fi

  echo "== $layout layout: peak memory"
  rm -rf "$folder"
  /usr/bin/time -v "$soundsift" "$bank" 2>"$work/time_$layout.txt" >/dev/null
  grep -E 'Maximum resident set size' "$work/time_$layout.txt"
  rm -rf "$work/tar_out"
  /usr/bin/time -v tar -xf "$work/$layout.tar" -C "$work" 2>"$work/time_tar_$layout.txt"
  echo "tar -xf: $(grep -E 'Maximum resident set size' "$work/time_tar_$layout.txt")"
  # Largest entry + offset and header tables + 16 MiB.
  echo "budget: $(( (entry_size + 48 + entries * 44 + 16 * 1024 * 1024) / 1024 )) kbytes"
done
