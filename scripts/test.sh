#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test: the normal
# build, then the core and its tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

scripts/build.sh build
scripts/build.sh build-asan -DTORVEX_SANITIZE=ON -DTORVEX_BUILD_GUI=OFF -DTORVEX_BUILD_BENCH=OFF

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp

status=0
run() { dbus-run-session -- scripts/with-keyring.sh ctest --test-dir "$1" --output-on-failure -j 2 || status=1; }
echo "== tests =="
run build
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
run build-asan
exit $status
