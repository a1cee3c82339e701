#!/usr/bin/env bash
# Line and branch coverage of the whole test suite, as a map of what the
# tests reach: builds the coverage preset (gcc --coverage, Debug), runs every
# test with ctest, and prints one line per library (lib/bytes ... lib/vag,
# platform) and per program core, with lines and branches taken. No figure
# is a target and none fails the script; only a build or test failure does.
#
# Reports, in build/coverage-report/:
#   summary.txt       the lines printed here
#   uncovered.txt     every source line with a branch the tests never took,
#                     "file:line  taken K of N branches", file by file
#   html/index.html   gcovr's pages, each file's source with its counts
#   coverage.json     gcovr's data, for other tools
# and in build/coverage-runs/ each test's own counts (see
# scripts/coverage-test.sh) with merge-errors.txt: the counts of a program
# that ran under a file size limit are cut short and left out of the map.
#
# Branches that only a thrown exception takes, and those gcc marks as never
# reachable, are left out (gcovr --exclude-throw-branches
# --exclude-unreachable-branches): each `new` or call that may throw would
# otherwise add a branch that no test is meant to take.
#
#   scripts/coverage.sh            (GRIM_BUILD_JOBS: build jobs, default 6;
#                                   GRIM_TEST_JOBS: ctest jobs, default 6)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

command -v gcovr >/dev/null || grim_die "gcovr is missing (Debian: apt-get install gcovr; see scripts/packages-test.txt)"
command -v gcov-tool >/dev/null || grim_die "gcov-tool is missing (it comes with gcc)"
command -v python3 >/dev/null || grim_die "python3 is missing"
test_jobs=${GRIM_TEST_JOBS:-6}
case $test_jobs in '' | *[!0-9]* | 0) grim_die "GRIM_TEST_JOBS must be a number of jobs: '$test_jobs'" ;; esac

build=build/coverage
report=build/coverage-report

runs=build/coverage-runs
# Counts add up over runs: start from none, so that the map is of this run.
# (The build runs each test binary to list its cases: counts from before a
# binary was linked again would not match it, so they go first as well.)
[ ! -d "$build" ] || find "$build" -name '*.gcda' -delete
grim_build coverage
find "$build" -name '*.gcda' -delete
rm -rf -- "$runs"
mkdir -p -- "$runs"

# Each test writes its counts below a folder of its own in $runs (the
# coverage preset runs every test through scripts/coverage-test.sh), with
# the build folder's own part of the path taken off; they are merged into
# the build folder afterwards, where gcov finds them beside the notes files.
absolute_build=$(realpath -- "$build")
GRIM_COVERAGE_STRIP=$(printf '%s' "$absolute_build" | tr -cd / | wc -c)
GRIM_COVERAGE_RUNS=$(realpath -- "$runs")
export GRIM_COVERAGE_RUNS GRIM_COVERAGE_STRIP
echo "== ctest (coverage build)" >&2
# Counting makes the code several times slower: the largest tests get more
# than the usual minute.
ctest --preset coverage -j "$test_jobs" --timeout 600 --output-on-failure >"$build/ctest.log" 2>&1 || {
  tail -n 40 "$build/ctest.log" >&2
  grim_die "the test suite failed in the coverage build (whole log: $build/ctest.log)"
}
tail -n 3 "$build/ctest.log" >&2
unset GRIM_COVERAGE_RUNS GRIM_COVERAGE_STRIP

echo "== merging the counts of $(find "$runs" -mindepth 1 -maxdepth 1 -type d | wc -l) test runs" >&2
# Counts that a file size limit cut short do not read back: gcov-tool
# leaves those files out (their complaints go to merge-errors.txt).
merged=$runs/merged
for run in "$runs"/run.*; do
  [ -d "$run" ] || continue
  if [ ! -d "$merged" ]; then cp -r -- "$run" "$merged" && continue; fi
  gcov-tool merge "$merged" "$run" -o "$runs/next" 2>>"$runs/merge-errors.txt" || true
  if [ -d "$runs/next" ]; then rm -rf -- "$merged" && mv -- "$runs/next" "$merged"; fi
done
[ -d "$merged" ] || grim_die "no test wrote coverage counts (is $build a coverage build?)"
(cd "$merged" && find . -name '*.gcda' -print0 | while IFS= read -r -d '' counts; do
  if [ -f "$absolute_build/${counts%.gcda}.gcno" ]; then cp -- "$counts" "$absolute_build/$counts"; fi
done)

grim_fresh_scratch_dir "the report folder" "$report"
echo "== gcovr" >&2
gcovr --root . --object-directory "$build" \
  --filter 'lib/' --filter 'platform/' --filter 'programs/' \
  --exclude-throw-branches --exclude-unreachable-branches \
  --exclude-directories "$build/CMakeFiles" \
  -j "${GRIM_BUILD_JOBS:-6}" --json "$report/coverage.json" "$build"
mkdir -p "$report/html"
gcovr --root . --add-tracefile "$report/coverage.json" \
  --html-details "$report/html/index.html" --html-title "Grimspire tools: test coverage"

python3 - "$report" <<'EOF'
import json, sys

report = sys.argv[1]
with open(f"{report}/coverage.json") as f:
    files = json.load(f)["files"]

# The parts of the tree that get a line each, in this order: a file belongs
# to the first whose folder holds it.
parts = ["lib/bytes", "lib/refpack", "lib/lnk", "lib/sdt", "lib/ssh", "lib/tga",
         "lib/png", "lib/vag", "platform",
         "programs/pigmentor", "programs/unbaler", "programs/soundsift", "programs/grimkit"]

def part_of(name):
    for part in parts:
        if name.startswith(part + "/"):
            return part
    return None

totals = {part: [0, 0, 0, 0] for part in parts}  # lines, lines hit, branches, branches taken
uncovered = []
for entry in sorted(files, key=lambda e: e["file"]):
    part = part_of(entry["file"])
    if part is None:
        continue
    t = totals[part]
    missed_here = []
    for line in entry["lines"]:
        if line.get("gcovr/noncode"):
            continue
        t[0] += 1
        t[1] += line["count"] > 0
        branches = line.get("branches", [])
        taken = sum(b["count"] > 0 for b in branches)
        t[2] += len(branches)
        t[3] += taken
        if taken < len(branches):
            missed_here.append(f'{entry["file"]}:{line["line_number"]}  taken {taken} of {len(branches)} branches')
    uncovered.extend(missed_here)

def percent(part, whole):
    return f"{100.0 * part / whole:5.1f}%" if whole else "    -"

out = []
out.append(f'{"part":<20} {"branches":>8} {"taken":>16} {"lines":>8} {"run":>16}')
for part in parts:
    lines, hit, branches, taken = totals[part]
    out.append(f"{part:<20} {percent(taken, branches):>8} {f'{taken}/{branches}':>16} "
               f"{percent(hit, lines):>8} {f'{hit}/{lines}':>16}")
all_t = [sum(t[i] for t in totals.values()) for i in range(4)]
out.append(f'{"all":<20} {percent(all_t[3], all_t[2]):>8} {f"{all_t[3]}/{all_t[2]}":>16} '
           f'{percent(all_t[1], all_t[0]):>8} {f"{all_t[1]}/{all_t[0]}":>16}')
with open(f"{report}/summary.txt", "w") as f:
    f.write("\n".join(out) + "\n")
with open(f"{report}/uncovered.txt", "w") as f:
    f.write("\n".join(uncovered) + ("\n" if uncovered else ""))
print("\n".join(out))
EOF
echo "== reports: $report/summary.txt, $report/uncovered.txt, $report/html/index.html" >&2
