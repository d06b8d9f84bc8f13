#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   build/       the programs, the benchmarks, the practice exchange and the
#                tools as a user builds them, without tests; the installed
#                tree is checked from it (install_tree), and every benchmark
#                runs once there, each case for a moment (bench_<name>).
#   build-asan/  everything but the benchmarks under AddressSanitizer and
#                UndefinedBehaviorSanitizer (abort on the first report, leaks
#                included): every test, the window's too, runs here, each
#                GoogleTest suite its own ctest entry.
#   build-tsan/  the exchange client's and the desk's tests under
#                ThreadSanitizer (see the filters below).
#
# Budget per phase in seconds, on 2 cores from a fresh clone with a cold
# compiler cache (what each phase took is printed as it ends, and again at the
# end); a phase over its budget is worth a look before it grows:
#   dependencies      300   a new machine's installs; a check when all are there
#   build             600   programs, benchmarks, practice exchange, tools
#   install check      90   with every benchmark once
#   package           120   the .deb built, checked, installed, run and purged
#   build-asan       1080   libraries, programs and every test, -O1
#   tests-asan        480   ctest -j 2, about 190 suites
#   build-tsan        300   the core, the practice exchange, two test programs
#   tests-tsan        120
#   total            3090   of CI's 3600 (60 min): what comes next must fit in the rest
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths relative to the checkout let a fresh clone reuse the compiler cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

started=$SECONDS
phase_started=$SECONDS
phase_name=""
summary=""
phase() {
  if [[ -n "$phase_name" ]]; then
    local took=$((SECONDS - phase_started))
    echo "== $phase_name: $took s (budget $phase_budget s) =="
    summary+=$(printf '%-18s %5d s  (budget %4d s)' "$phase_name" "$took" "$phase_budget")$'\n'
  fi
  phase_name=${1:-}
  phase_budget=${2:-0}
  phase_started=$SECONDS
  [[ -n "$phase_name" ]] && echo "== $phase_name ($((SECONDS - started)) s in) =="
  return 0
}

status=0
# Tests meet an unlocked throwaway keyring on a session bus of their own.
run_ctest() { dbus-run-session -- scripts/with-keyring.sh ctest --output-on-failure "$@" || status=1; }

phase dependencies 300
scripts/install-deps.sh

phase build 600
scripts/build.sh build -DTORVEX_BUILD_TESTS=OFF

phase "install check" 90
run_ctest --test-dir build -R '^(install_tree|bench_.*)$'

phase package 120
# The Debian package as a trader meets it; it installs and removes system
# packages, so it runs where the run is root (CI) and says so where not.
if [[ "$(id -u)" -eq 0 ]]; then
  scripts/package-check.sh || status=1
else
  echo "package: not checked (needs root to install and remove the package)"
fi

phase build-asan 1080
# -O1 with line tables only: the sanitizers' reports keep their file:line and
# the build takes a good part less time on a small machine.
scripts/build.sh build-asan -DTORVEX_SANITIZE=ON -DTORVEX_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"

phase tests-asan 480
# The sanitizers' options are the entries' own (TORVEX_SANITIZER_ENV in CMakeLists.txt).
# Every skipped test by name and reason, whatever its entry's outcome.
export TORVEX_SKIP_LOG=$PWD/build-asan/skipped-tests.txt
: > "$TORVEX_SKIP_LOG"
run_ctest --test-dir build-asan -j 2
unset TORVEX_SKIP_LOG

phase build-tsan 300
# Qt is not built with ThreadSanitizer, so only tests that serve the UI thread
# with the plain dispatcher (no Qt event loop) can run under it.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVEX_TSAN=ON \
  -DTORVEX_BUILD_GUI=OFF -DTORVEX_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" >/dev/null
cmake --build build-tsan --target tests_exchange tests_desk -j "$(nproc)"

phase tests-tsan 120
# The exchange client whole: its queue, transport, throttle and send ahead
# cross threads by design, and none of its tests posts through Qt.
run_ctest --test-dir build-tsan -j 2 -R '^tests_exchange\.'
# The desk's suites whose fixtures install the plain dispatcher (TQueueDispatcher):
# RequestDeskTest.cpp, TradeBookTest.cpp, GuardsFixture.h, BetCommandsFixture.h.
# Left out: the suites on the Qt dispatcher (DeskRig.h and the models' own
# tests), whose completions cross threads through Qt's event queue, which
# ThreadSanitizer cannot see (a report on the posted std::function, in some
# runs and not others); and DutchingPracticeTest, whose options are saved
# through the real keyring (QtKeychain's GLib D-Bus threads are not built
# with ThreadSanitizer either).
tsan_desk='DeskTest|PracticeDeskTest|TradeBookTest|TradeBookPracticeTest|GuardsTest|CloseTradeTest'
tsan_desk+='|BetGestureTest|BetPlacementTest|BetCompletionTest|BetCommandsPracticeTest|LadderFeedPracticeTest'
named=$(tr '|' '\n' <<< "$tsan_desk" | wc -l)
found=$(ctest --test-dir build-tsan -N -R "^tests_desk\.($tsan_desk)\$" | grep -c 'Test *#' || true)
if [[ "$found" != "$named" ]]; then
  echo "tests-tsan: $named desk suites named, $found found: a suite was renamed or removed" >&2
  status=1
fi
run_ctest --test-dir build-tsan -j 2 -R "^tests_desk\.($tsan_desk)\$"

phase
echo "== phases =="
printf '%s' "$summary"
printf '%-18s %5d s\n' total $((SECONDS - started))
if [[ -s build-asan/skipped-tests.txt ]]; then
  echo "== skipped tests =="
  sort build-asan/skipped-tests.txt
fi
exit $status
