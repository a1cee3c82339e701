#!/usr/bin/env bash
# grimkit's PNG writer against Pillow, in one command:
#   scripts/bench-png.sh [BASELINE]
# BASELINE: the bench (or release) build folder of another tree, whose
# grimkit is timed beside ours (before and after); or, with $BASE_REV set,
# that revision built in the scratch worktree bench-base. ROUNDS (default 5)
# is the number of timed rounds.
# 1. Whole processes on six classes of textures (make_grimkit_png_classes):
#    photo-like with alpha, opaque photo, noisy photo, flat-colour art, all
#    4096 x 4096 32-bit, a 4096 x 4096 8-bit paletted one, and a set of 200
#    small 8- and 32-bit textures (one run over the whole set). Per class:
#    `grimkit extract -j <all processors>` (ours, and the baseline's) and
#    Pillow's Image.save(..., "PNG") of the same pixels (loaded from a raw
#    file), side by side: one warm-up round, then ROUNDS rounds, each one
#    hyperfine run of every command, the order turned every round; the
#    median of the rounds. The sizes of the files; our files with -j 1
#    compared with those of all processors (they must be the same bytes).
# 2. Google Benchmark: our writer in process on the 4096 x 4096 photo-like
#    RGBA picture (median of 3), the default on 1 to 15 threads, the other
#    rules and levels on one thread.
# 3. The table of images: our default file and the "smallest sum" rule
#    against Pillow's, per image.
# Everything large is generated under build/bench-png/, never committed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
baseline=$(grim_baseline "${1:-}" grimkit)
grim_build bench >/dev/null
bin="$PWD/build/bench/bin"
tools="$PWD/build/bench/bench/grimkit"
ours=$(grim_program "$PWD/build/bench" grimkit)
base_program=""
[ -z "$baseline" ] || base_program=$(grim_program "$baseline" grimkit)
rounds=${ROUNDS:-5}
case $rounds in '' | *[!0-9]* | 0) grim_die "ROUNDS must be a number of rounds: '$rounds'" ;; esac
work=$(grim_scratch bench-png)
python=/usr/bin/python3
jobs=$(nproc)
grim_fresh_scratch_dir "the benchmark's folder" "$work"
mkdir -p "$work/classes/small" "$work/table"

grim_machine_line
echo "== ours: $ours"
[ -z "$base_program" ] || echo "== baseline: $base_program"

cat > "$work/pillow_save.py" <<'PY'
# Pillow's save of the same pixels: the raw file of each NAME into an image,
# then Image.save(..., "PNG") at Pillow's default.
import os, sys
from PIL import Image
folder, out = sys.argv[1], sys.argv[2]
info = {}
for line in open(os.path.join(folder, "list.txt")):
    name, width, height, mode = line.split()
    info[name] = (int(width), int(height), mode)
for name in sys.argv[3:]:
    width, height, mode = info[name]
    image = Image.frombytes(mode, (width, height), open(os.path.join(folder, name + ".raw"), "rb").read())
    if mode == "P":
        image.putpalette(open(os.path.join(folder, name + ".pal"), "rb").read())
    image.save(os.path.join(out, name + ".png"), "PNG")
PY

echo "== making the classes of textures"
classes="$work/classes"
"$tools/make_grimkit_png_classes" "$classes" > "$classes/list.txt"
small_names=$(awk '$1 ~ /^small\// { print $1 }' "$classes/list.txt" | tr '\n' ' ')
small_files=$(for n in $small_names; do printf '%s ' "$(grim_q "$classes/$n.ssh")"; done)

# The commands of one class, as hyperfine takes them: NAME and COMMAND pairs.
class_commands() {
  local class=$1 names files
  if [ "$class" = small ]; then names=$small_names files=$small_files; else names=$class files=$(grim_q "$classes/$class.ssh"); fi
  mkdir -p "$work/out/pillow/small" "$work/out/ours" "$work/out/base"
  printf '%s\n' "Pillow save" "$(grim_q "$python" "$work/pillow_save.py" "$classes" "$work/out/pillow") $names"
  printf '%s\n' "grimkit extract (ours)" "$(grim_q "$ours") extract -j $jobs -C $(grim_q "$work/out/ours") $files"
  if [ -n "$base_program" ]; then
    printf '%s\n' "grimkit extract (baseline)" "$(grim_q "$base_program") extract -j $jobs -C $(grim_q "$work/out/base") $files"
  fi
}

# Runs the commands of a class side by side: a warm-up round, then ROUNDS
# rounds of one run each, the order turned every round. Writes each
# round's JSON into $work/times/CLASS-ROUND.json.
time_class() {
  local class=$1 round
  mapfile -t pairs < <(class_commands "$class")
  local count=$((${#pairs[@]} / 2))
  mkdir -p "$work/times"
  for round in $(seq 0 "$rounds"); do
    local args=() k
    for k in $(seq 0 $((count - 1))); do
      local at=$(((k + round) % count))
      args+=(-n "${pairs[$((2 * at))]}" "${pairs[$((2 * at + 1))]}")
    done
    hyperfine --runs 1 --style none --export-json "$work/times/$class-$round.json" "${args[@]}" >/dev/null
  done
}

echo "== whole runs: grimkit extract -j $jobs and Pillow's save, $rounds rounds after a warm-up round (medians)"
for class in photo_alpha photo_opaque photo_noisy flat_art paletted small; do
  time_class "$class"
done

# Ours again on one thread: the same bytes?
mkdir -p "$work/out/one"
"$ours" extract -q -j 1 -C "$work/out/one" "$classes"/*.ssh $(for n in $small_names; do printf '%s ' "$classes/$n.ssh"; done)
same=yes
for f in "$work/out/ours"/*.png; do cmp -s "$f" "$work/out/one/$(basename "$f")" || same=no; done
echo "== our files with -j 1 and -j $jobs are the same bytes: $same"

"$python" - "$work" "$rounds" <<'PY'
import glob, json, os, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
def size(folder, names):
    return sum(os.path.getsize(os.path.join(folder, os.path.basename(n) + ".png")) for n in names)
small = [l.split()[0] for l in open(os.path.join(work, "classes", "list.txt")) if l.startswith("small/")]
print("%-13s %12s %12s %9s %12s %9s %11s %11s %8s" % ("class", "Pillow s", "ours s", "ours/Pil", "baseline s", "base/Pil",
      "Pillow B", "ours B", "B ratio"))
for cls in ["photo_alpha", "photo_opaque", "photo_noisy", "flat_art", "paletted", "small"]:
    times = {}
    for r in range(1, rounds + 1):  # round 0 warmed up
        for result in json.load(open(os.path.join(work, "times", "%s-%d.json" % (cls, r))))["results"]:
            times.setdefault(result["command"], []).append(result["times"][0])
    med = {k: statistics.median(v) for k, v in times.items()}
    pillow, ours = med["Pillow save"], med["grimkit extract (ours)"]
    base = med.get("grimkit extract (baseline)")
    names = small if cls == "small" else [cls]
    pil_b = sum(os.path.getsize(os.path.join(work, "out", "pillow", n + ".png")) for n in names)
    ours_b = size(os.path.join(work, "out", "ours"), names)
    print("%-13s %12.3f %12.3f %9.3f %12s %9s %11d %11d %8.4f" % (cls, pillow, ours, ours / pillow,
          "%.3f" % base if base else "-", "%.3f" % (base / pillow) if base else "-", pil_b, ours_b, ours_b / pil_b))
PY

echo "== in process: our writer (Google Benchmark, median of 3)"
"$tools/grimkit_png_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/ours.json" --benchmark_out_format=json | grep -E "median|Benchmark|---"

echo "== table: our PNG (default / smallest sum on every row) against Pillow's default"
"$tools/grimkit_png_table" "$work/table" > "$work/table/list.txt"
"$python" - "$work/table" <<'PY'
import os, sys
from PIL import Image
folder = sys.argv[1]
print("%-14s %10s %10s %7s %10s %7s" % ("image", "Pillow", "ours", "ratio", "sum", "ratio"))
for line in open(os.path.join(folder, "list.txt")):
    name, width, height, mode, ours, ours_sum = line.split()
    image = Image.frombytes(mode, (int(width), int(height)), open(os.path.join(folder, name + ".raw"), "rb").read())
    if mode == "P":
        image.putpalette(open(os.path.join(folder, name + ".pal"), "rb").read())
    out = os.path.join(folder, name + "_pillow.png")
    image.save(out, "PNG")
    pillow = os.path.getsize(out)
    print("%-14s %10d %10d %7.4f %10d %7.4f" % (name, pillow, int(ours), int(ours) / pillow, int(ours_sum), int(ours_sum) / pillow))
PY
