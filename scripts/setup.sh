#!/usr/bin/env bash
# Installs the Debian packages of the named lists that are missing:
#   scripts/setup.sh build          # scripts/packages-build.txt: what the programs need
#   scripts/setup.sh build test     # ... and what the tests need
# As root it uses apt-get; as anyone else it names what is missing and goes
# on, so that a step whose tools are there still runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || { echo "usage: $0 LIST... (build, test, bench: scripts/packages-LIST.txt)" >&2; exit 2; }
missing=()
for list in "$@"; do
  file="$here/packages-$list.txt"
  [ -f "$file" ] || { echo "no package list $file" >&2; exit 2; }
  while read -r package; do
    case "$package" in ''|'#'*) continue ;; esac
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done < "$file"
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing Debian packages (run as root to install them): ${missing[*]}" >&2
fi
