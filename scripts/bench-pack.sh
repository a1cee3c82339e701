#!/usr/bin/env bash
# Whole-run benchmark of grimkit pack and list at game scale, in one command:
#  1. the tree: the $ENTRIES-entry benchmark archive (default 8,000;
#     bench/grimkit/make_bench_archive.cpp) extracted by Unbaler as it is;
#  2. hyperfine, side by side, every output removed before every run:
#     pack --store of the tree, pack --level 1, pack --like of the unchanged
#     tree, pack --like --compact of a copy with one file edited and one
#     removed (so that the compact form has gaps to leave out), each also
#     with the BASELINE's grimkit when one is given, and
#     tar -cf of the tree; the archives of both grimkits compared with cmp;
#  3. peak memory (/usr/bin/time, maximum resident set size) of the same
#     packs, against 16 MiB + the largest file of the tree;
#  4. the large case: a $BIG_ENTRIES-entry archive (default 40,000, about
#     560 MB) and a 2 GiB file that is no game file (4 KiB of noise, the rest
#     a hole): time and peak memory of list of each, list --json of the
#     archive, and pack --like of the archive's own tree (against the
#     archive's size + 64 MiB), for both grimkits.
# BASELINE is a build folder of another revision (or BASE_REV a revision to build) holding grimkit (a
# release build of main, say); without it only this tree's grimkit runs.
# Everything goes to $BENCH_DIR (default /tmp/grimkit-pack-bench), never into
# the repository. $RUNS (default 10) sets hyperfine's runs per command.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
BENCH_DIR=${BENCH_DIR:-/tmp/grimkit-pack-bench}
ENTRIES=${ENTRIES:-8000}
BIG_ENTRIES=${BIG_ENTRIES:-40000}
RUNS=${RUNS:-10}
for value in ENTRIES BIG_ENTRIES RUNS; do
  case "${!value}" in '' | *[!0-9]* | 0) grim_die "$value must be a whole number above 0: '${!value}'" ;; esac
done
BENCH_DIR=$(grim_scratch grimkit-pack-bench "$BENCH_DIR")
BIN=$PWD/build/bench
command -v hyperfine >/dev/null || grim_die "hyperfine is missing (scripts/packages-bench.txt)"
[ -x /usr/bin/time ] || grim_die "/usr/bin/time is missing (Debian package time)"

grim_build bench . grimkit Unbaler grimkit_make_bench_archive
GRIMKIT=$(grim_program "$BIN" grimkit)
UNBALER=$(grim_program "$BIN" Unbaler)
# A baseline build folder (BASELINE) or revision (BASE_REV), as the other
# benchmarks take it (grim_baseline in lib.sh).
BASELINE=$(grim_baseline "${BASELINE:-}" grimkit)
BASE=""
[ -z "$BASELINE" ] || BASE=$(grim_program "$BASELINE" grimkit)

grim_machine_line
echo "== preparing $BENCH_DIR"
grim_fresh_scratch_dir BENCH_DIR "$BENCH_DIR"
cd "$BENCH_DIR"
"$BIN/bench/grimkit/grimkit_make_bench_archive" "$ENTRIES" GAME.LNK
"$UNBALER" GAME.LNK >/dev/null
mv VEZODUZA_extracted tree
LARGEST=$(find tree -type f -printf '%s\n' | sort -n | tail -1)
cp -r tree edited
printf 'edited\n' >>edited/f0/e1.dat
rm -f edited/f0/e2.dat
echo "tree: $(find tree -type f | wc -l) files, $(du -s --apparent-size -B1 tree | cut -f1) bytes, the largest $LARGEST"

# The commands of one grimkit, NAME telling the outputs apart.
commands_of() {
  local program=$1 name=$2
  printf '%s\n' "$(grim_q "$program") pack tree -o $name-store.LNK --store" \
    "$(grim_q "$program") pack tree -o $name-l1.LNK --level 1" \
    "$(grim_q "$program") pack tree -o $name-like.LNK --like GAME.LNK" \
    "$(grim_q "$program") pack edited -o $name-compact.LNK --like GAME.LNK --compact"
}

echo "== whole runs"
commands=()
while IFS= read -r line; do commands+=("$line"); done < <(commands_of "$GRIMKIT" new)
[ -z "$BASE" ] || while IFS= read -r line; do commands+=("$line"); done < <(commands_of "$BASE" base)
commands+=("tar -cf t.tar -C tree .")
hyperfine -N -w 2 -r "$RUNS" --prepare "rm -f -- new-*.LNK base-*.LNK t.tar" --export-markdown pack.md "${commands[@]}"
cat pack.md

# One run of each pack again, outside hyperfine, to keep and compare the archives.
peak() {
  /usr/bin/time -f '%e s, %M KiB' -o peak.txt "$@" >/dev/null 2>&1 || echo "(status $?)" >>peak.txt
  tr '\n' ' ' <peak.txt
}
echo "== peak memory (goal for pack --store: 16 MiB + $LARGEST bytes = $((16 * 1024 + LARGEST / 1024)) KiB)"
for name in new base; do
  program=$GRIMKIT
  [ "$name" = new ] || program=$BASE
  [ -n "$program" ] || continue
  for form in "store tree --store" "l1 tree --level 1" "like tree --like GAME.LNK" \
    "compact edited --like GAME.LNK --compact"; do
    set -- $form
    printf '%-5s pack %-26s %s\n' "$name" "${form#* }" "$(peak "$program" pack "$2" -o "$name-$1.LNK" "${@:3}")"
  done
done
if [ -n "$BASE" ]; then
  for form in store l1 like compact; do
    cmp -s "new-$form.LNK" "base-$form.LNK" && echo "$form: the same bytes from both" || echo "$form: THE ARCHIVES DIFFER"
  done
fi
cmp -s new-like.LNK GAME.LNK && echo "like: the original byte for byte" || echo "like: NOT THE ORIGINAL"

echo "== the large case"
"$BIN/bench/grimkit/grimkit_make_bench_archive" "$BIG_ENTRIES" BIG.LNK
head -c 4096 /dev/urandom >junk.bin
truncate -s 2G junk.bin
rm -rf tree edited
"$UNBALER" BIG.LNK >/dev/null
mv VEZODUZA_extracted bigtree
BIG_SIZE=$(stat -c %s BIG.LNK)
echo "BIG.LNK: $BIG_SIZE bytes; goal for pack --like: $((BIG_SIZE / 1024 + 64 * 1024)) KiB"
for name in new base; do
  program=$GRIMKIT
  [ "$name" = new ] || program=$BASE
  [ -n "$program" ] || continue
  printf '%-5s list junk.bin         %s\n' "$name" "$(peak "$program" list junk.bin)"
  printf '%-5s list BIG.LNK          %s\n' "$name" "$(peak "$program" list BIG.LNK)"
  printf '%-5s list --json BIG.LNK   %s\n' "$name" "$(peak "$program" list --json BIG.LNK)"
  printf '%-5s pack --like BIG.LNK   %s\n' "$name" "$(peak "$program" pack bigtree -o "$name-big.LNK" --like BIG.LNK)"
  cmp -s "$name-big.LNK" BIG.LNK && echo "      (the original byte for byte)" || echo "      (NOT THE ORIGINAL)"
  rm -f -- "$name-big.LNK"
done
