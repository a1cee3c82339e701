#!/usr/bin/env bash
# Checks the release packages in build/packages/ (scripts/package.sh runs it):
# - the .deb, unpacked into a scratch root with dpkg -x: the programs in
#   usr/bin/, README.md, LICENSE and copyright in usr/share/doc/grimspire-tools/,
#   a Maintainer with an address, and each program run from there: its banner,
#   then a sample conversion or extraction, whose output must equal the
#   release build's;
# - the README of every package: the release build's copy of README.md
#   without its developer parts, which sends nobody to scripts/ or build/;
# - the .tar.gz: the same programs and documents, in bin/ and share/doc/;
# - the .zip: the four .exe files, README.md and LICENSE, and, when Wine is
#   installed, each .exe run from the unpacked zip: its banner, and the same
#   sample conversion and extractions as the .deb's programs.
# grimkit is in all three: its --version, and its listing of the samples,
# which must equal the release build's.
set -euo pipefail
cd "$(dirname "$0")/../.."
packages=$PWD/build/packages
release=$PWD/build/release
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check_file() { [ -f "$1" ] || fail "missing $1"; }
# The documents as the packages must hold them: the trimmed README and the
# copyright file that the release build made, LICENSE as it is in the tree.
expected_doc() {
  case "$1" in
    README.md | copyright) echo "$release/package-docs/$1" ;;
    *) echo "$1" ;;
  esac
}
check_docs() {  # folder document...
  local folder=$1 doc
  shift
  for doc in "$@"; do
    check_file "$folder/$doc"
    cmp -s "$folder/$doc" "$(expected_doc "$doc")" || fail "$folder/$doc differs from $(expected_doc "$doc")"
  done
  if grep -n -E 'scripts/|build/|<!-- /?developer -->' "$folder/README.md"; then
    fail "$folder/README.md sends a package user to the source tree (lines above)"
  fi
}

# The first line each program prints; status 1 without arguments (usage).
banner_of() {
  case "$1" in
    Pigmentor) printf '\tGrimspire SSH to TGA image converter by Brannoxvel' ;;
    Unbaler) printf '\t\tGrimspire VEZODUZA extractor by Brannoxvel' ;;
    Soundsift) printf '\t\tGrimspire SDT extractor by Brannoxvel' ;;
  esac
}
check_banner() {  # program-path name [runner...]
  local program=$1 name=$2 status=0
  shift 2
  "$@" "$program" >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "$program without arguments: status $status, not 1"
  [ "$(head -n 1 "$scratch/out" | tr -d '\r')" = "$(banner_of "$name")" ] ||
    fail "$program: first line $(head -n 1 "$scratch/out" | od -c | head -2)"
  grep -q '^Usage: ' "$scratch/err" || fail "$program: no usage text on standard error"
}

# Runs the three programs at $1/<name>$4 (through the runner $5..., Wine
# for the .exe files) on copies of the samples in $2 and compares what they
# make, and what they print (CR LF read as LF), with the release build's
# programs in $3.
check_samples() {
  local bin=$1 work=$2 reference=$3 suffix=${4:-}
  local runner=("${@:5}")
  for side in installed reference; do
    mkdir -p "$work/$side"
    cp samples/pigmentor/*.ssh samples/unbaler/sample.LNK samples/soundsift/*.SDT "$work/$side/"
  done
  (cd "$work/installed" && "${runner[@]}" "$bin/Pigmentor$suffix" *.ssh &&
    "${runner[@]}" "$bin/Unbaler$suffix" sample.LNK && "${runner[@]}" "$bin/Soundsift$suffix" VOICE.SDT MUSIC.SDT) \
    >"$work/installed.log" 2>&1 || fail "the installed programs failed on the samples (see below)"
  (cd "$work/reference" && "$reference/bin/Pigmentor" *.ssh && "$reference/bin/Unbaler" sample.LNK &&
    "$reference/bin/Soundsift" VOICE.SDT MUSIC.SDT) >"$work/reference.log" 2>&1 || fail "the release build failed on the samples"
  diff -r "$work/installed" "$work/reference" || fail "the installed programs made other files than the release build"
  sed 's/\r$//' "$work/installed.log" | cmp -s - "$work/reference.log" ||
    fail "the installed programs printed other text than the release build"
  local made
  made=$(cd "$work/installed" && find . -name '*.tga' -o -path '*_extracted/*' -type f | wc -l)
  [ "$made" -ge 5 ] || fail "only $made output files from the samples"
  echo "  $made files made from the samples, the same as the release build's"
}

# grimkit at $1 (through the runner $2...): --version, then list of the
# samples, the same text as the release build's grimkit prints.
check_grimkit() {
  local program=$1 status=0
  shift
  "$@" "$program" --version >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
  [ "$status" -eq 0 ] || fail "$program --version: status $status, not 0"
  grep -q '^grimkit [0-9]' "$scratch/out" || fail "$program --version printed $(head -c 80 "$scratch/out" | od -c | head -2)"
  local samples=(samples/unbaler/sample.LNK samples/soundsift/VOICE.SDT samples/soundsift/MUSIC.SDT samples/pigmentor/letter_8bit.ssh)
  "$@" "$program" list "${samples[@]}" >"$scratch/list" 2>&1 || fail "$program list of the samples failed"
  "$release/bin/grimkit" list "${samples[@]}" >"$scratch/list-reference" 2>&1 || fail "the release build's grimkit failed on the samples"
  sed 's/\r$//' "$scratch/list" | cmp -s - "$scratch/list-reference" || fail "$program listed the samples otherwise than the release build"
}

deb=$(ls "$packages"/grimspire-tools_*_amd64.deb 2>/dev/null | head -n 1 || true)
if [ -z "$deb" ]; then
  fail "no .deb in $packages"
else
  echo "== $deb"
  root="$scratch/deb-root"
  dpkg -x "$deb" "$root"
  for name in Pigmentor Unbaler Soundsift; do
    [ -x "$root/usr/bin/$name" ] || fail "the .deb has no program usr/bin/$name"
    check_banner "$root/usr/bin/$name" "$name"
  done
  check_docs "$root/usr/share/doc/grimspire-tools" README.md LICENSE copyright
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    "$root/usr/share/doc/grimspire-tools/copyright" || fail "the .deb's copyright file is not in Debian's format"
  [ -x "$root/usr/bin/grimkit" ] || fail "the .deb has no program usr/bin/grimkit"
  check_grimkit "$root/usr/bin/grimkit"
  unexpected=$(cd "$root" && find . -type f | grep -v -E '^\./usr/(bin/(Pigmentor|Unbaler|Soundsift|grimkit)|share/doc/grimspire-tools/(README\.md|LICENSE|copyright))$' || true)
  [ -z "$unexpected" ] || fail "the .deb holds more than the programs and documents: $unexpected"
  dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "the .deb names no dependency on the C library"
  maintainer=$(dpkg-deb -f "$deb" Maintainer)
  echo "  Maintainer: $maintainer"
  [[ "$maintainer" =~ ^[^\<]+\ \<[^@\ ]+@[^\>\ ]+\>$ ]] || fail "the .deb's Maintainer has no address: '$maintainer'"
  check_samples "$root/usr/bin" "$scratch/deb-run" "$release"
fi

tgz=$(ls "$packages"/grimspire-tools-*-linux-*.tar.gz 2>/dev/null | head -n 1 || true)
if [ -z "$tgz" ]; then
  fail "no .tar.gz in $packages"
else
  echo "== $tgz"
  mkdir "$scratch/tgz"
  tar -xzf "$tgz" -C "$scratch/tgz"
  top=$(ls "$scratch/tgz")
  for name in Pigmentor Unbaler Soundsift; do
    [ -x "$scratch/tgz/$top/bin/$name" ] || fail "the .tar.gz has no program bin/$name"
    check_banner "$scratch/tgz/$top/bin/$name" "$name"
  done
  [ -x "$scratch/tgz/$top/bin/grimkit" ] || fail "the .tar.gz has no program bin/grimkit"
  check_grimkit "$scratch/tgz/$top/bin/grimkit"
  check_docs "$scratch/tgz/$top/share/doc/grimspire-tools" README.md LICENSE copyright
fi

zip=$(ls "$packages"/grimspire-tools-*-windows-x64.zip 2>/dev/null | head -n 1 || true)
if [ -z "$zip" ]; then
  fail "no .zip in $packages"
else
  echo "== $zip"
  python3 - "$zip" "$scratch/zip" <<'PYTHON' || fail "the .zip does not hold what it should"
import sys, zipfile
names = sorted(info.filename.split("/", 1)[1] for info in zipfile.ZipFile(sys.argv[1]).infolist()
               if not info.is_dir())
expected = ["LICENSE", "Pigmentor.exe", "README.md", "Soundsift.exe", "Unbaler.exe", "grimkit.exe"]
print("  " + " ".join(names))
zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])
sys.exit(0 if names == expected else 1)
PYTHON
  check_docs "$scratch/zip/$(ls "$scratch/zip")" README.md LICENSE
  wine=$(command -v wine64 || command -v wine || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } || true)
  if [ -n "$wine" ]; then
    export WINEPREFIX="$PWD/build/packages-wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    "$wine" wineboot --init >"$scratch/wineboot.log" 2>&1
    top=$(ls "$scratch/zip")
    for name in Pigmentor Unbaler Soundsift; do
      chmod +x "$scratch/zip/$top/$name.exe"
      check_banner "$scratch/zip/$top/$name.exe" "$name" "$wine"
    done
    check_samples "$scratch/zip/$top" "$scratch/zip-run" "$release" .exe "$wine"
    chmod +x "$scratch/zip/$top/grimkit.exe"
    check_grimkit "$scratch/zip/$top/grimkit.exe" "$wine"
    wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
    "$wineserver" -k 2>/dev/null || true
  else
    echo "  (no Wine: the .exe files were not started)"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures package check(s) failed" >&2
  exit 1
fi
echo "== the packages hold what they should, and their programs run"
