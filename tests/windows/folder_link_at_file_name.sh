#!/bin/sh
# The Windows Unbaler among a folder link planted at a file's name: the link
# is made on the host (Wine shows a host link to a folder as a folder), then
# the program runs under the emulator. The link must survive as it was, and
# the folder it leads to keep exactly what it held, an empty one too (a
# replace step that removes the name as a folder removes the empty folder
# the link leads to): the name is refused with "Is a directory".
#   folder_link_at_file_name.sh <sample.LNK> <emulator...> <Unbaler.exe>
set -eu
sample=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

check() {
  if [ "$1" != "$2" ]; then
    printf 'FAIL (%s): %s\n  expected: %s\n  got:      %s\n' "$round" "$3" "$2" "$1"
    fail=1
  fi
}

for round in "a folder with a file" "an empty folder"; do
  rm -rf "$work/run" "$work/victim"
  mkdir -p "$work/run/VEZODUZA_extracted" "$work/victim"
  [ "$round" = "an empty folder" ] || echo "the victim's own file" >"$work/victim/own.txt"
  cp "$sample" "$work/run/sample.LNK"
  ln -s ../../victim "$work/run/VEZODUZA_extracted/readme.txt"
  before=$(cd "$work/victim" && find . -printf '%p %y %s\n' | sort)

  status=0
  (cd "$work/run" && "$@" sample.LNK >"$work/out.txt" 2>"$work/err.txt") || status=$?
  check "$status" 1 "exit status"
  check "$(tr -d '\r' <"$work/err.txt")" "Couldn't create VEZODUZA_extracted/readme.txt: Is a directory" "message"
  check "$(readlink "$work/run/VEZODUZA_extracted/readme.txt" || echo gone)" "../../victim" "the link at the file's name"
  check "$(cd "$work/victim" 2>/dev/null && find . -printf '%p %y %s\n' | sort)" "$before" "the folder the link leads to"
done
exit $fail
