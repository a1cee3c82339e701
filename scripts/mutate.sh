#!/usr/bin/env bash
# The project's own mutation run: puts one small slip at a time into the
# code (a "<" for a "<=", a bound off by one, a dropped check, a wrong
# constant), builds, runs the tests, and tells which slips no test caught.
#
#   scripts/mutate.sh [-j WORKERS] [-n] [LIST] [NAME...]
#
# -n only checks the list against the code (every text found once) and
# prints the slips, without building anything.
#
# LIST (default scripts/mutations.txt) holds one slip a line:
#
#   name @@ path @@ exact text @@ replacement
#
# The text must occur exactly once in the file (a slip whose text is
# missing or found twice is reported as "NOT FOUND", never applied);
# the fields are split at the first three " @@ ", so only the replacement
# may hold one. Lines starting with '#' and blank lines are skipped. NAMEs,
# when given, run only those slips.
#
# A slip that no test can catch because it changes nothing a user gets is
# marked by the line(s) right above it, with the reason:
#
#   #= equivalent: the output is the same for every input, because ...
#   #= not user-visible: what differs, and why no user meets it
#
# A marked slip still runs: surviving, it counts as marked, not as a
# survivor; killed, it is reported with "KILLED BUT MARKED", as its mark is
# then wrong.
#
# Each worker has a scratch copy of this checkout (its tracked files and
# the new ones git does not ignore, as they are now) in
# build/mutate/work-K/, with its own dev build; the working tree itself is
# never changed. A slip is applied in the copy, the build goes on from the
# last one, the tests of the slipped library run first, then the rest of the
# suite, stopping at the first failure; the file is then restored. Every
# build and test run of the workers together takes GRIM_BUILD_JOBS jobs
# (default 6), shared out between the WORKERS (default 1).
#
# Output: one line per slip as it ends (killed, survived, did not build),
# then every survivor as "SURVIVED name file:line" and the summary
# "N mutations, N killed, N survived, N marked (N equivalent, N not
# user-visible), N did not build". The whole output is
# also in build/mutate/results.txt; a worker's build and test logs of the
# slip it ran last are in build/mutate/work-K/last-*.log. The exit status is 0
# whenever the run itself worked, survivors or not: the list is a map of
# what the tests catch, not a gate.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

workers=1 check_only=0
while [ $# -gt 0 ]; do
  case $1 in
    -j) [ $# -ge 2 ] || grim_die "-j needs a number"; workers=$2; shift 2 ;;
    -j*) workers=${1#-j}; shift ;;
    -n) check_only=1; shift ;;
    --) shift; break ;;
    -*) grim_die "unknown option: $1 (scripts/mutate.sh [-j WORKERS] [-n] [LIST] [NAME...])" ;;
    *) break ;;
  esac
done
case $workers in '' | *[!0-9]* | 0) grim_die "WORKERS must be a number: '$workers'" ;; esac
list=${1:-scripts/mutations.txt}
[ $# -eq 0 ] || shift
[ -f "$list" ] || grim_die "no such list: $list"
jobs=${GRIM_BUILD_JOBS:-6}
case $jobs in '' | *[!0-9]* | 0) grim_die "GRIM_BUILD_JOBS must be a number of jobs: '$jobs'" ;; esac
[ "$workers" -le "$jobs" ] || workers=$jobs
per_worker=$((jobs / workers))

work=$(grim_scratch mutate)
: >"$work/$GRIM_SCRATCH_MARK"
rm -f -- "$work"/results-*.tsv "$work/results.txt"

# The slips, checked against the code: one tab-separated line each in
# $work/slips.tsv (index, name, path, line, status "ok" or "NOT FOUND",
# mark "-", "equivalent" or "not user-visible"), texts kept in
# $work/slips.json for the workers.
python3 - "$list" "$work" "$@" <<'EOF'
import json, sys
list_path, work, wanted = sys.argv[1], sys.argv[2], set(sys.argv[3:])
slips = []
marks = ("equivalent:", "not user-visible:")
mark, reason = "-", ""
with open(list_path, encoding="utf-8") as f:
    for number, raw in enumerate(f, 1):
        line = raw.rstrip("\n")
        if line.startswith("#="):
            text = line[2:].strip()
            if mark == "-":
                if not text.startswith(marks):
                    sys.exit(f"{list_path}:{number}: a mark begins with 'equivalent:' or 'not user-visible:'")
                mark, reason = text.split(":", 1)[0], text.split(":", 1)[1].strip()
            else:
                reason += " " + text
            continue
        if not line.strip() or line.lstrip().startswith("#"):
            if mark != "-":
                sys.exit(f"{list_path}:{number}: a mark ('#=') stands right above its slip")
            continue
        fields = line.split(" @@ ", 3)
        if len(fields) != 4:
            sys.exit(f"{list_path}:{number}: not 'name @@ path @@ exact text @@ replacement'")
        name, path, old, new = (fields[0].strip(), fields[1].strip(), fields[2], fields[3])
        slip_mark, slip_reason, mark, reason = mark, reason, "-", ""  # a mark is its slip's alone
        if wanted and name not in wanted:
            continue
        try:
            text = open(path, encoding="utf-8").read()
        except OSError:
            text = ""
        found = text.count(old)
        at = text.find(old)
        status = "ok" if found == 1 and old != new else "NOT FOUND"
        slips.append({"name": name, "path": path, "old": old, "new": new, "status": status,
                      "line": text.count("\n", 0, at) + 1 if at >= 0 else 0, "mark": slip_mark,
                      "reason": slip_reason})
names = [s["name"] for s in slips]
if len(set(names)) != len(names):
    sys.exit(f"{list_path}: a name is used twice")
if wanted - set(names):
    sys.exit("no such slip: " + " ".join(sorted(wanted - set(names))))
json.dump(slips, open(f"{work}/slips.json", "w"))
with open(f"{work}/slips.tsv", "w") as out:
    for i, s in enumerate(slips):
        out.write(f'{i}\t{s["name"]}\t{s["path"]}\t{s["line"]}\t{s["status"]}\t{s["mark"]}\n')
EOF
total=$(wc -l <"$work/slips.tsv")
if [ "$check_only" -eq 1 ]; then
  awk -F'\t' '{ printf "%-10s %s %s:%s%s\n", $5, $2, $3, $4, $6 == "-" ? "" : " (marked " $6 ")" }
               END { print NR " slips" }' "$work/slips.tsv"
  exit 0
fi
echo "== $total slips from $list, $workers worker(s) of $per_worker job(s)" >&2

# Brings the copy DIR to this checkout's files: a file that differs is
# copied with a new time, so that the build there sees it changed. A slip
# left in the copy by a stopped run differs too, and goes.
sync_copy() {
  local dir=$1 file
  mkdir -p -- "$dir"
  find "$dir" -name '*.unslipped' -not -path "$dir/build/*" -delete
  git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue
    if ! cmp -s -- "$file" "$dir/$file"; then
      mkdir -p -- "$dir/$(dirname -- "$file")"
      cp -- "$file" "$dir/$file"
    fi
  done
}

# The tests a slip in PATH meets first: those of its own library.
first_tests() {
  case $1 in
    lib/*) local part=${1#lib/}; printf '^%s\\.' "${part%%/*}" ;;
    platform/*) printf '^(platform|hostile)\\.' ;;
    programs/*) local part=${1#programs/}; printf '^%s\\.' "${part%%/*}" ;;
    *) printf '.' ;;
  esac
}

# Applies slip INDEX in DIR (or, with "restore", puts the saved file back).
edit_slip() {
  python3 - "$work/slips.json" "$1" "$2" "$3" <<'EOF'
import json, os, shutil, sys
slips, index, dir, mode = json.load(open(sys.argv[1])), int(sys.argv[2]), sys.argv[3], sys.argv[4]
s = slips[index]
path = f'{dir}/{s["path"]}'
if mode == "restore":
    shutil.copyfile(path + ".unslipped", path)  # a new time: the next build compiles it again
    os.remove(path + ".unslipped")
else:
    shutil.copyfile(path, path + ".unslipped")
    text = open(path, encoding="utf-8").read()
    open(path, "w", encoding="utf-8").write(text.replace(s["old"], s["new"], 1))
EOF
}

# One worker: its copy built and tested as it is, then every slip whose
# index is K modulo WORKERS. Writes "index<TAB>status" lines to its results.
run_worker() {
  local k=$1 dir="$work/work-$k" results="$work/results-$k.tsv"
  : >"$results"
  sync_copy "$dir"
  (cd "$dir" && cmake --preset dev >/dev/null && cmake --build --preset dev -j "$per_worker" >"$dir/last-build.log" 2>&1 </dev/null) ||
    { echo "worker $k: the unslipped copy does not build (see $dir/last-build.log)" >&2; return 1; }
  (cd "$dir" && ctest --preset dev -j "$per_worker" >"$dir/last-test.log" 2>&1 </dev/null) ||
    { echo "worker $k: the unslipped copy fails its tests (see $dir/last-test.log)" >&2; return 1; }
  local index name path line status mark first
  # Nothing in the loop reads standard input: it is the list of slips.
  while IFS=$'\t' read -r index name path line status mark; do
    [ $((index % workers)) -eq "$k" ] || continue
    if [ "$status" != ok ]; then
      status="not found"
    else
      edit_slip "$index" "$dir" apply
      first=$(first_tests "$path")
      if ! (cd "$dir" && cmake --build --preset dev -j "$per_worker" >"$dir/last-build.log" 2>&1 </dev/null); then
        status="did not build"
      elif ! (cd "$dir" && ctest --preset dev -j "$per_worker" -R "$first" --no-tests=ignore --stop-on-failure >"$dir/last-test.log" 2>&1 </dev/null); then
        status=killed
      elif ! (cd "$dir" && ctest --preset dev -j "$per_worker" -E "$first" --no-tests=ignore --stop-on-failure >>"$dir/last-test.log" 2>&1 </dev/null); then
        status=killed
      elif [ "$mark" != - ]; then
        status="survived, marked $mark"
      else
        status=survived
      fi
      edit_slip "$index" "$dir" restore
    fi
    printf '%s\t%s\n' "$index" "$status" >>"$results"
    printf '  %-14s %s %s:%s\n' "$status" "$name" "$path" "$line" >&2
  done <"$work/slips.tsv"
}

pids=()
for ((k = 0; k < workers; k++)); do
  run_worker "$k" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[ "$failed" -eq 0 ] || grim_die "a worker could not start (above); no slip was judged there"

python3 - "$work" <<'EOF' | tee "$work/results.txt"
import glob, sys
work = sys.argv[1]
slips = [line.rstrip("\n").split("\t") for line in open(f"{work}/slips.tsv")]
status = {}
for results in glob.glob(f"{work}/results-*.tsv"):
    for line in open(results):
        index, what = line.rstrip("\n").split("\t")
        status[int(index)] = what
counts = {"killed": 0, "survived": 0, "did not build": 0, "not found": 0,
          "survived, marked equivalent": 0, "survived, marked not user-visible": 0}
for index, name, path, line, _, mark in slips:
    what = status.get(int(index), "not run")
    counts[what] = counts.get(what, 0) + 1
    if what == "survived":
        print(f"SURVIVED {name} {path}:{line}")
    elif what == "killed" and mark != "-":
        print(f"KILLED BUT MARKED {mark} {name} {path}:{line}")
    elif what == "not found":
        print(f"NOT FOUND {name} {path}")
equivalent = counts["survived, marked equivalent"]
unseen = counts["survived, marked not user-visible"]
ran = counts["killed"] + counts["survived"] + equivalent + unseen + counts["did not build"]
print(f'{ran} mutations, {counts["killed"]} killed, {counts["survived"]} survived, '
      f'{equivalent + unseen} marked ({equivalent} equivalent, {unseen} not user-visible), '
      f'{counts["did not build"]} did not build')
if counts["not found"] or counts.get("not run"):
    print(f'({counts["not found"]} not found in the code, {counts.get("not run", 0)} not run)')
EOF
