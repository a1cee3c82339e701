#!/usr/bin/env bash
# Makes every release package in build/packages/ and checks them:
#   grimspire-tools_<version>_amd64.deb           Linux programs in /usr/bin
#   grimspire-tools-<version>-linux-x86_64.tar.gz  the same, for any prefix
#   grimspire-tools-<version>-windows-x64.zip      Pigmentor.exe, Unbaler.exe, Soundsift.exe, grimkit.exe
# Each holds README.md and LICENSE too. The Windows programs need the mingw-w64
# cross compiler (as root this script installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build package
rm -rf build/packages
# In CI the release build's warnings are errors too (the optimiser warns
# about things the other builds never see); the setting stays in the cache,
# which the workflow's own configure step keeps.
if [ -n "${CI:-}" ]; then
  cmake --preset release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
fi
cmake --workflow --preset package-linux
scripts/fetch-libdeflate-source.sh  # libdeflate for grimkit.exe, from Debian's source package
cmake --workflow --preset package-windows
tests/packaging/check-packages.sh
rm -rf build/packages/_CPack_Packages
ls -l build/packages/*.deb build/packages/*.tar.gz build/packages/*.zip
