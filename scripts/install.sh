#!/usr/bin/env bash
# Builds Torvex and installs it for the current user: the program and the
# practice exchange in ~/.local/bin, the help, the menu entry and the icon
# under ~/.local/share. Another prefix may be given: scripts/install.sh /opt/torvex
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-$HOME/.local}

scripts/install-deps.sh

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
build=${TORVEX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target torvex torvex-practice -j "${TORVEX_JOBS:-$(nproc)}"
cmake --install "$build" --prefix "$prefix"
# Earlier installs named the menu entry and the icon "torvex"; the application id replaced them.
rm -f "$prefix/share/applications/torvex.desktop" "$prefix"/share/icons/hicolor/*/apps/torvex.{png,svg}

# Let the desktop see the new entry and icon now rather than at the next login.
command -v update-desktop-database >/dev/null && update-desktop-database -q "$prefix/share/applications" || true
command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor" || true

echo "Torvex is installed: $prefix/bin/torvex (menu: Office > Torvex)."
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "Add $prefix/bin to your PATH to start it as \"torvex\" from a terminal." ;;
esac
