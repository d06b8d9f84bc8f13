#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test: the normal
# build, then the core and its tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
phase() { echo "== $1 ($((SECONDS - started)) s in) =="; }
scripts/install-deps.sh
phase "build"

scripts/build.sh build
phase "build under the sanitizers"
# -O1 with line tables only: the sanitizers' reports keep their file:line and
# the build takes a good part less time on a small machine.
scripts/build.sh build-asan -DTORVEX_SANITIZE=ON -DTORVEX_BUILD_GUI=OFF -DTORVEX_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp

status=0
run() { dbus-run-session -- scripts/with-keyring.sh ctest --test-dir "$1" --output-on-failure -j 2 || status=1; }
phase "tests"
run build
phase "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
run build-asan
# The transaction queue's tests under ThreadSanitizer: a build of their own
# (long on two cores, hence opt-in). They serve the UI thread with a plain
# dispatcher, so no Qt event loop runs under the sanitizer.
if [[ "${TORVEX_TSAN_TESTS:-0}" == 1 ]]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVEX_TSAN=ON \
    -DTORVEX_BUILD_GUI=OFF -DTORVEX_BUILD_BENCH=OFF >/dev/null
  cmake --build build-tsan --target tests_exchange tests_desk -j "$(nproc)"
  echo "== queue tests under ThreadSanitizer =="
  TSAN_OPTIONS=halt_on_error=1 \
    GTEST_FILTER='QueueTest.*:PracticeQueueTest.*:MergeCancelResult.*:DeskTest.*:PracticeDeskTest.*' \
    dbus-run-session -- scripts/with-keyring.sh \
    ctest --test-dir build-tsan -R '^tests_(exchange|desk)$' --output-on-failure || status=1
fi
phase "done"
exit $status
