#!/usr/bin/env bash
# Runs a command inside its own D-Bus session with an unlocked Secret Service
# (gnome-keyring), so the keyring tests meet a real one and never a prompt.
# Meant to be started as: dbus-run-session -- scripts/with-keyring.sh CMD...
set -u
if command -v gnome-keyring-daemon >/dev/null 2>&1; then
  export GNOME_KEYRING_CONTROL
  eval "$(printf 'torvex-ci' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null | sed 's/^/export /')" || true
fi
exec "$@"
