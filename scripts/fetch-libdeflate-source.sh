#!/usr/bin/env bash
# Unpacks Debian's own source package of libdeflate into
# build/libdeflate-source/ for the Windows build (cmake/libdeflate.cmake
# compiles it with the mingw-w64 toolchain; Debian has no mingw build of it).
# Nothing of it goes into the tree. When no deb-src line names the archive
# that the system's Debian sources name, one is added for it (as root), in
# /etc/apt/sources.list.d/grimspire-deb-src.sources, and the lists updated.
# Needs dpkg-dev (dpkg-source unpacks the package).
set -euo pipefail
cd "$(dirname "$0")/.."
dest=build/libdeflate-source
if compgen -G "$dest/libdeflate-*/libdeflate.h" >/dev/null; then
  exit 0
fi

# The deb822 stanzas and one-line entries of the system's Debian archives
# (URIs ending in /debian or /debian-security) as deb-src.
debian_sources() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ && /URIs:[^\n]*\/debian(-security)?\/?([ \t]|\n|$)/ {
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$file"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk '$1 == "deb" && $0 ~ /\/debian(-security)?\/? / { $1 = "deb-src"; print }' "$file"
  done
}

has_deb_src() {
  grep -qsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/*.sources \
    /etc/apt/sources.list.d/*.list
}

if ! has_deb_src; then
  [ "$(id -u)" -eq 0 ] || { echo "$0: no deb-src line for libdeflate's source package; run as root to add one" >&2; exit 2; }
  list=/etc/apt/sources.list.d/grimspire-deb-src.sources
  debian_sources >"$list"
  [ -s "$list" ] || { rm -f "$list"; echo "$0: the system's apt sources name no Debian archive" >&2; exit 2; }
  echo "Added the Debian archive's source lines: $list"
  apt-get update -qq
fi

rm -rf "$dest"
mkdir -p "$dest"
(cd "$dest" && apt-get source -qq libdeflate)
compgen -G "$dest/libdeflate-*/libdeflate.h" >/dev/null || { echo "$0: no libdeflate.h in $dest" >&2; exit 2; }
