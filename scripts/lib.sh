# What the differential, fuzz and benchmark scripts share; sourced, never run:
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

# --- builds: this tree's, another revision's, and the programs in either

# The scratch place of a script: the folder GIVEN (an environment value,
# say) once grim_check_scratch_dir agrees, else build/NAME of this checkout
# (the scripts run from the checkout's top folder), made when missing.
# Prints the absolute path.
#   work=$(grim_scratch NAME [GIVEN])
grim_scratch() {
  local name=$1 given=${2:-}
  if [ -n "$given" ]; then
    grim_check_scratch_dir "the scratch folder" "$given"
    realpath -m -- "$given"
    return
  fi
  case "$name" in '' | */* | .*) grim_die "a scratch name must be a plain name: '$name'" ;; esac
  mkdir -p -- "build/$name"
  realpath -- "build/$name"
}

# Configures and builds PRESET in the checkout TREE (default: this one),
# only TARGETS when some are given, on $GRIM_BUILD_JOBS jobs (default 6).
# The configure step's chatter goes away; the build's stays.
#   grim_build PRESET [TREE [TARGET...]]
grim_build() {
  local preset=$1 tree=${2:-.}
  shift $(($# < 2 ? $# : 2))
  local jobs=${GRIM_BUILD_JOBS:-6} targets=()
  case $jobs in '' | *[!0-9]* | 0) grim_die "GRIM_BUILD_JOBS must be a number of jobs: '$jobs'" ;; esac
  [ $# -eq 0 ] || targets=(--target "$@")
  (cd "$tree" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$jobs" "${targets[@]}")
}

# A checkout of revision REV in the scratch place NAME (grim_scratch): a git
# worktree with a detached head, made on first use and moved to REV on the
# next. A folder there that is no worktree of this repository, or a worktree
# with changes of its own, is refused, never removed. Prints the path.
grim_checkout_revision() {
  local rev=$1 name=$2 dir commit
  commit=$(git rev-parse --verify --quiet "$rev^{commit}") || grim_die "no such revision: '$rev'"
  dir=$(grim_scratch "$name")
  if [ -z "$(ls -A -- "$dir")" ]; then
    rmdir -- "$dir"
    # A worktree once made here and then removed by hand is still on git's
    # list: --force lets add take its place again.
    local again=()
    git worktree list --porcelain | grep -qxF "worktree $dir" && again=(--force)
    git worktree add --quiet "${again[@]}" --detach "$dir" "$commit" >&2 || grim_die "git worktree add failed for $dir"
  else
    git worktree list --porcelain | grep -qxF "worktree $dir" ||
      grim_die "$dir holds files and is no worktree of this repository; remove it by hand"
    [ -z "$(git -C "$dir" status --porcelain --untracked-files=no)" ] ||
      grim_die "the worktree $dir has changes of its own; remove them by hand"
    git -C "$dir" checkout --quiet --detach "$commit" >&2 || grim_die "cannot move $dir to $rev"
  fi
  printf '%s' "$dir"
}

# The release-like build PRESET of revision REV, made in the scratch
# worktree NAME (grim_checkout_revision); prints the build folder.
#   grim_build_revision REV NAME PRESET [TARGET...]
grim_build_revision() {
  local rev=$1 name=$2 preset=$3 tree
  shift 3
  tree=$(grim_checkout_revision "$rev" "$name")
  grim_build "$preset" "$tree" "$@" >&2
  printf '%s/build/%s' "$tree" "$preset"
}

# The path of program NAME (Pigmentor, Unbaler, Soundsift, grimkit, with
# .exe for a Windows build) in the build folder BUILD, in either layout: bin/
# today, <program>/ (grimkit/core/ for grimkit) before. Fails when neither
# holds it.
grim_program() {
  local build=$1 name=$2 stem candidate
  stem=$(printf '%s' "${name%.exe}" | tr '[:upper:]' '[:lower:]')
  for candidate in "$build/bin/$name" "$build/$stem/$name" "$build/$stem/core/$name"; do
    [ -x "$candidate" ] && { printf '%s' "$candidate"; return 0; }
  done
  grim_die "no $name in $build (neither bin/ nor $stem/)"
}

# The baseline of a benchmark, when there is one: with $BASE_REV set, the
# bench build of that revision, made in the scratch worktree bench-base
# (grim_build_revision; only the TARGETs); else the bench build folder
# GIVEN (an argument, $BASELINE), which must be there. Prints its absolute
# path, or nothing when there is no baseline.
#   baseline=$(grim_baseline "$GIVEN" TARGET...)
grim_baseline() {
  local given=$1
  shift
  if [ -n "${BASE_REV:-}" ]; then
    [ -z "$given" ] || grim_die "give BASE_REV or a baseline build folder, not both"
    grim_build_revision "$BASE_REV" bench-base bench "$@"
  elif [ -n "$given" ]; then
    [ -d "$given" ] || grim_die "the baseline is no folder: $given"
    realpath -- "$given"
  fi
}

# One line about the machine, for the figures of a benchmark.
grim_machine_line() {
  echo "== machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load $(cut -d' ' -f1-3 /proc/loadavg)"
}

# --- Windows programs under Wine

# Checks the Windows build folders that a benchmark was given (WINDOWS, and
# BASELINE_WINDOWS when set), makes both absolute and sets WINDOWS_PROGRAM
# and BASELINE_WINDOWS_PROGRAM to `program` (Unbaler.exe, say) in each,
# whichever layout the build has (grim_program).
grim_check_windows_builds() {
  local program=$1
  if [ -n "${WINDOWS:-}" ]; then
    [ -d "$WINDOWS" ] || grim_die "WINDOWS is no folder: $WINDOWS"
    WINDOWS=$(realpath -- "$WINDOWS")
    WINDOWS_PROGRAM=$(grim_program "$WINDOWS" "$program") || exit 2
  fi
  if [ -n "${BASELINE_WINDOWS:-}" ]; then
    [ -n "${WINDOWS:-}" ] || grim_die "BASELINE_WINDOWS needs WINDOWS beside it"
    [ -d "$BASELINE_WINDOWS" ] || grim_die "BASELINE_WINDOWS is no folder: $BASELINE_WINDOWS"
    BASELINE_WINDOWS=$(realpath -- "$BASELINE_WINDOWS")
    BASELINE_WINDOWS_PROGRAM=$(grim_program "$BASELINE_WINDOWS" "$program") || exit 2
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
