#!/usr/bin/env bash
# Installs what is missing, builds, starts a fresh practice exchange and opens
# Torvex in a practice profile of its own; stops the exchange when Torvex closes.
#
# The practice profile lives under ~/.local/share/torvex-practice/ (its own
# XDG_CONFIG_HOME and XDG_DATA_HOME), so the settings and stored passwords of
# the user's real profile are never read or changed. It is seeded at every run
# with the demo account (user "demo", password "demo") and the address of the
# practice exchange, so "Login" goes straight in.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# The profile tool and Torvex must meet the same keyring. Without a session bus
# (a plain console, ssh) start one with a throwaway unlocked keyring and run
# the rest inside it.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${TORVEX_RUN_IN_SESSION:-}" ]; then
  export TORVEX_RUN_IN_SESSION=1
  exec dbus-run-session -- scripts/with-keyring.sh "$0" "$@"
fi

build=${TORVEX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target torvex torvex-practice torvex-profile -j "${TORVEX_JOBS:-$(nproc)}"

profile="$HOME/.local/share/torvex-practice"
mkdir -p "$profile/config" "$profile/data"
chmod 700 "$profile"
export XDG_CONFIG_HOME="$profile/config"
export XDG_DATA_HOME="$profile/data"

# Start a fresh practice exchange on a free port; its first line is its URL.
out="$profile/practice.out"
: > "$out"
"$build/practice/torvex-practice" --port 0 > "$out" 2> "$profile/practice.log" &
practice_pid=$!
stop_practice() {
  if kill -0 "$practice_pid" 2>/dev/null; then
    kill "$practice_pid" 2>/dev/null || true
    wait "$practice_pid" 2>/dev/null || true
  fi
}
trap stop_practice EXIT
trap 'exit 130' INT TERM

url=""
for _ in $(seq 200); do
  url=$(head -n 1 "$out" 2>/dev/null || true)
  case "$url" in
    http://*|https://*) [ "$(wc -l < "$out")" -ge 1 ] && break ;;
  esac
  url=""
  if ! kill -0 "$practice_pid" 2>/dev/null; then
    echo "run.sh: the practice exchange did not start:" >&2
    cat "$profile/practice.log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ -z "$url" ]; then
  echo "run.sh: the practice exchange did not report its address" >&2
  exit 1
fi
echo "Practice exchange: $url (log: $profile/practice.log)"

# Seed the practice profile: the demo account, remembered, and the exchange's address.
profile_tool="$build/tools/torvex-profile"
"$profile_tool" set Options UserName demo
printf 'demo\n' | "$profile_tool" set-password >/dev/null
"$profile_tool" set Options RememberPassword 1
"$profile_tool" set Options BetdaqSite 0
for name in ApiUrl0 ApiUrl1 WebUrl DataUrl; do
  "$profile_tool" set Options "$name" "$url"
done

echo "Opening Torvex in the practice profile ($profile)"
status=0
"$build/src/gui/torvex" "$@" || status=$?
exit $status
