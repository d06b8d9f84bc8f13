#!/usr/bin/env bash
# Builds the Debian package torvex_<version>_amd64.deb from the normal build
# (build/, or $TORVEX_BUILD_DIR): the two programs, stripped, with the help,
# menu entry, icons, software centre entry, manual pages and changelog under
# /usr. Prints the package's path. Install it with
#   sudo apt-get install ./build/torvex_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --package

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
build=${TORVEX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target torvex torvex-practice -j "${TORVEX_JOBS:-$(nproc)}"

rm -f "$build"/torvex_*.deb
(cd "$build" && cpack -G DEB >cpack.log) || { cat "$build/cpack.log" >&2; exit 1; }
# The staging tree is only a step on the way.
rm -rf "$build/_CPack_Packages"
deb=$(ls "$build"/torvex_*_amd64.deb)
echo "$deb"
