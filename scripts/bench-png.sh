#!/usr/bin/env bash
# grimkit's PNG writer against Pillow and ImageMagick, in one command:
#   scripts/bench-png.sh
# 1. Google Benchmark: our writer in process on the 4096 x 4096 photo-like
#    RGBA picture (median of 3): the default on 1, 2, 4 and 8 threads, and
#    on one thread the other row filter choice and plain zlib levels.
# 2. The same pixels as raw RGBA: Pillow's Image.save(..., "PNG") at its
#    default timed in process (best of 3), and hyperfine over whole runs of
#    Pillow and of ImageMagick's convert (raw RGBA in, PNG out); the sizes of
#    all three files.
# 3. The table of images: our file with each row filter choice against
#    Pillow's, per image.
# Everything large is generated under build/bench-png/, never committed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
grim_build bench >/dev/null
bin="$PWD/build/bench/bench/grimkit"
work=$(grim_scratch bench-png)
python=/usr/bin/python3
side=4096
grim_fresh_scratch_dir "the benchmark's folder" "$work"
mkdir -p "$work/table"

grim_machine_line

echo "== in process: our writer (Google Benchmark, median of 3)"
"$bin/grimkit_png_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/ours.json" --benchmark_out_format=json | grep -E "median|Benchmark|---"

picture="$work/photo.rgba"
"$bin/make_grimkit_photo_picture" "$picture" "$side" "$side"

cat > "$work/pillow_save.py" <<'PY'
import os, sys, time
from PIL import Image
raw, out, side, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
image = Image.frombytes("RGBA", (side, side), open(raw, "rb").read())
times = []
for _ in range(runs):
    start = time.perf_counter()
    image.save(out, "PNG")
    times.append(time.perf_counter() - start)
print("Pillow %s save: best %.3f s of %d, %d bytes" % (Image.__version__ if hasattr(Image, "__version__") else "", min(times), runs, os.path.getsize(out)))
PY
echo "== in process: Pillow's save (best of 3)"
"$python" "$work/pillow_save.py" "$picture" "$work/pillow.png" "$side" 3

echo "== whole runs (hyperfine): Pillow and ImageMagick, raw RGBA in, PNG out"
hyperfine --warmup 1 --runs 3 --export-markdown "$work/hyperfine.md" \
  -n "Pillow save" "'$python' '$work/pillow_save.py' '$picture' '$work/pillow.png' $side 1" \
  -n "ImageMagick convert" "convert -size ${side}x${side} -depth 8 'rgba:$picture' '$work/magick.png'"

echo "== sizes of the ${side} x ${side} photo-like picture"
"$python" - "$work/ours.json" "$work/pillow.png" "$work/magick.png" <<'PY'
import json, os, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
ours = next(r for r in runs if r["name"].startswith("BM_PngOfPhoto/level:-1/threads:1/rowfilter:0") and r.get("aggregate_name") == "median")
pillow, magick = os.path.getsize(sys.argv[2]), os.path.getsize(sys.argv[3])
print("ours (default)  %10d bytes  %.3f x Pillow" % (ours["bytes"], ours["bytes"] / pillow))
print("Pillow          %10d bytes" % pillow)
print("ImageMagick     %10d bytes  %.3f x Pillow" % (magick, magick / pillow))
PY

echo "== table: our PNG (fewest bits / smallest sum) against Pillow's default"
"$bin/grimkit_png_table" "$work/table" > "$work/table/list.txt"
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
