#!/usr/bin/env bash
# Configures and builds into build/ (or $1). Extra CMake options follow.
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths relative to the checkout let a fresh clone reuse the compiler cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
