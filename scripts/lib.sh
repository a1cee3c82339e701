# What the fuzz and benchmark scripts share; sourced, never run:
#   . "$(dirname "$0")/lib.sh"
# Every value that comes from outside (an argument, the environment, a line of
# a generated list) is checked here before a script deletes, copies or runs
# anything with it, and every path that goes into a command string for
# another program (hyperfine's commands and --prepare) is quoted with grim_q.

# Prints the message on standard error and ends the script with status 2.
grim_die() {
  echo "$(basename "$0"): $*" >&2
  exit 2
}

# The arguments quoted for a shell, joined by spaces: the safe way to put a
# path into a command string that another shell will split.
grim_q() {
  local quoted
  quoted=$(printf '%q ' "$@")
  printf '%s' "${quoted% }"
}

GRIM_SCRATCH_MARK=.grim-scratch

# Refuses a folder that a script is about to empty or remove: it must be
# given, must not hold a ".." step, must not be the root, the home folder or
# this checkout itself, and when it is there already it must lie in this
# checkout's build/ tree, be one that a script made (it holds
# $GRIM_SCRATCH_MARK) or be empty, so that a mistyped value never removes
# anybody's files.
grim_check_scratch_dir() {
  local what=$1 dir=$2 resolved
  [ -n "$dir" ] || grim_die "$what is empty"
  case "/$dir/" in */../*) grim_die "$what must not hold '..': $dir" ;; esac
  resolved=$(realpath -m -- "$dir")
  case "$resolved" in
    / | "$(realpath -m -- "${HOME:-/}")" | "$(realpath -m -- "$PWD")") grim_die "$what is $resolved, which is not a scratch folder" ;;
  esac
  [ -e "$dir" ] || [ -L "$dir" ] || return 0
  [ -d "$dir" ] && [ ! -L "$dir" ] || grim_die "$what is no folder: $dir"
  case "$resolved/" in "$(realpath -m -- build)"/*) return 0 ;; esac
  if [ ! -e "$dir/$GRIM_SCRATCH_MARK" ] && [ -n "$(ls -A -- "$dir")" ]; then
    grim_die "$what holds files that no script made (no $GRIM_SCRATCH_MARK): $dir"
  fi
}

# Empties `dir` for a script's scratch files, or makes it, once
# grim_check_scratch_dir agrees, and marks it as made by a script.
grim_fresh_scratch_dir() {
  local what=$1 dir=$2
  grim_check_scratch_dir "$what" "$dir"
  rm -rf -- "$dir"
  mkdir -p -- "$dir"
  : >"$dir/$GRIM_SCRATCH_MARK"
}

# A bench build folder of another tree (BASELINE, PREVIOUS): it must exist
# and hold `program` (a path relative to it).
grim_check_build_dir() {
  local what=$1 dir=$2 program=$3
  [ -d "$dir" ] || grim_die "$what is no folder: $dir"
  [ -x "$dir/$program" ] || grim_die "$what holds no $program: $dir"
}

# One line about the machine, for the figures of a benchmark.
grim_machine_line() {
  echo "== machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load $(cut -d' ' -f1-3 /proc/loadavg)"
}

# --- Windows programs under Wine

# Checks the Windows build folders that a benchmark was given (WINDOWS, and
# BASELINE_WINDOWS when set), each holding `program` (a path relative to it),
# and makes both absolute.
grim_check_windows_builds() {
  local program=$1
  if [ -n "${WINDOWS:-}" ]; then
    WINDOWS=$(realpath -- "$WINDOWS")
    grim_check_build_dir WINDOWS "$WINDOWS" "$program"
  fi
  if [ -n "${BASELINE_WINDOWS:-}" ]; then
    [ -n "${WINDOWS:-}" ] || grim_die "BASELINE_WINDOWS needs WINDOWS beside it"
    BASELINE_WINDOWS=$(realpath -- "$BASELINE_WINDOWS")
    grim_check_build_dir BASELINE_WINDOWS "$BASELINE_WINDOWS" "$program"
  fi
}

# Prepares Wine for benchmark runs: a prefix in this checkout's build/ tree
# (made on first use), one wineserver kept running until the script ends, and
# GRIM_WINE set to the loader. Wine's first start in a new prefix takes 10 to
# 20 seconds, so the prefix is warmed up before anything is timed.
grim_wine_setup() {
  GRIM_WINE=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
  local wineserver
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  [ -x "$GRIM_WINE" ] || grim_die "no Wine loader found"
  export WINEPREFIX="$PWD/build/bench-wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  "$wineserver" -p </dev/null >/dev/null 2>&1 || true
  trap "$(grim_q "$wineserver") -k 2>/dev/null || true" EXIT
  "$GRIM_WINE" wineboot --init >"$PWD/build/bench-wine-warmup.log" 2>&1
}

# --- fuzzing

GRIM_FUZZ_LIST=build/fuzz/fuzz-targets.txt

# Builds the fuzz preset, which lists its targets in $GRIM_FUZZ_LIST, one a
# line: name, program, seed corpus, separated by tabs.
grim_fuzz_build() {
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
}

# Checks one line of the target list: a plain name, a program that runs, and
# a corpus that is a folder of this checkout's fuzz/ tree (never "" or "/",
# which a copy of "$corpus"/. would turn into a copy of the whole disk).
grim_fuzz_check_target() {
  local name=$1 program=$2 corpus=$3 fuzz_root resolved
  case "$name" in '' | *[!A-Za-z0-9_]*) grim_die "$GRIM_FUZZ_LIST: a target name that is no plain name: '$name'" ;; esac
  [ -x "$program" ] || grim_die "$GRIM_FUZZ_LIST: $name has no program: '$program'"
  [ -n "$corpus" ] || grim_die "$GRIM_FUZZ_LIST: $name has no corpus"
  fuzz_root=$(realpath -- fuzz)
  resolved=$(realpath -e -- "$corpus" 2>/dev/null) || grim_die "$GRIM_FUZZ_LIST: $name's corpus is missing: '$corpus'"
  [ -d "$resolved" ] || grim_die "$GRIM_FUZZ_LIST: $name's corpus is no folder: '$corpus'"
  case "$resolved/" in "$fuzz_root"/*) ;; *) grim_die "$GRIM_FUZZ_LIST: $name's corpus lies outside fuzz/: '$corpus'" ;; esac
}

# Makes `work` afresh (corpus/ and artifacts/ in it) with a copy of `corpus`.
grim_fuzz_prepare() {
  local corpus=$1 work=$2
  grim_fresh_scratch_dir "the fuzz working folder" "$work"
  mkdir -p -- "$work/corpus" "$work/artifacts"
  cp -R -- "$corpus"/. "$work/corpus/"
}

# Runs `program` for `seconds` on work/corpus, its output in work/log.txt;
# prints nothing and returns the fuzzer's status.
grim_fuzz_run() {
  local program=$1 seconds=$2 work=$3
  "$program" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log.txt" 2>&1
}

# The executions and the coverage of a fuzzer's log: "1142977 cov: 192", with
# "?" for what the log does not say.
grim_fuzz_figures() {
  local log=$1 executions coverage
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 || true)
  echo "${executions:-?} ${coverage:-cov: ?}"
}

# What a fuzzer found: the inputs it kept and the start of its report.
grim_fuzz_report() {
  local name=$1 work=$2
  echo "== $name found something; the input and the report:" >&2
  ls "$work/artifacts" >&2
  grep -m 20 -E 'ERROR|SUMMARY|runtime error|==[0-9]+==' "$work/log.txt" >&2 || true
  echo "full log: $work/log.txt" >&2
}
