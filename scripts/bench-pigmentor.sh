#!/usr/bin/env bash
# Pigmentor's benchmarks, in one command: builds the bench preset, makes the
# 4096 x 4096 painted picture (as a 32-bit and an 8-bit SSH texture and as
# raw RGBA for the peers), runs the in-process benchmarks, then hyperfine
# with Pillow and ImageMagick doing the same job, and peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset bench
build=build/bench
data=$build/pigmentor-bench
rm -rf "$data"
mkdir -p "$data"
"$build/tests/fixtures/pigmentor/pigmentor_make_fixtures" bench "$data"

echo "== machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "== in process (bytes of input per second)"
"$build/bench/pigmentor/pigmentor_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

echo "== whole runs"
pigmentor=$PWD/$build/pigmentor/Pigmentor
pillow="/usr/bin/python3 -c \"from PIL import Image; Image.frombytes('RGBA', (4096, 4096), open('$data/bench.rgba', 'rb').read()).save('$data/pillow.tga', compression='tga_rle')\""
magick="/usr/bin/convert -size 4096x4096 -depth 8 rgba:$data/bench.rgba -compress RLE $data/magick.tga"
hyperfine --warmup 2 --runs 10 --export-markdown "$data/hyperfine.md" \
  -n "Pigmentor 32-bit" "$pigmentor $data/bench_32bit.ssh" \
  -n "Pigmentor 8-bit" "$pigmentor $data/bench_8bit.ssh" \
  -n "Pillow" "$pillow" \
  -n "ImageMagick" "$magick"

echo "== peak memory (maximum resident set size)"
for texture in bench_32bit bench_8bit; do
  /usr/bin/time -f "Pigmentor $texture: %M KiB" "$pigmentor" "$data/$texture.ssh" >/dev/null
done
ls -l "$data"
