#!/usr/bin/env bash
# Runs a command with an unlocked Secret Service (gnome-keyring) on the current
# D-Bus session, so that keyring tests and the practice profile meet a real one
# and never a prompt. Meant to be started as:
#   dbus-run-session -- scripts/with-keyring.sh CMD...
# The keyring lives in a throwaway folder with its own control socket: the
# user's own keyrings are never created, opened or unlocked, and several runs
# side by side (each in its own session) do not meet each other's daemon.
set -u
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "with-keyring.sh: no D-Bus session bus; run it under dbus-run-session" >&2
  exec "$@"
fi
if ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  echo "with-keyring.sh: gnome-keyring-daemon is not installed; keyring tests will skip" >&2
  exec "$@"
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/torvex-keyring.XXXXXX")
chmod 700 "$dir"
mkdir -m 700 "$dir/data" "$dir/run"
# With a fresh data folder, --unlock creates the "login" keyring with this
# password, makes it the default collection and leaves it unlocked.
printf 'torvex-ci' | XDG_DATA_HOME="$dir/data" XDG_RUNTIME_DIR="$dir/run" \
  gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
export GNOME_KEYRING_CONTROL="$dir/run/keyring"
# The daemon claims its bus name just after --unlock returns: wait for it.
has_service() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListNames 2>/dev/null | grep -q '"org.freedesktop.secrets"'
}
for _ in $(seq 50); do
  has_service && break
  sleep 0.1
done
if ! has_service; then
  echo "with-keyring.sh: no Secret Service came up; keyring tests will skip" >&2
fi

"$@"
status=$?
rm -rf "$dir"
exit $status
