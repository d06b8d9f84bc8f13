#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks the tree: the programs,
# the help, the icon and a menu entry that desktop-file-validate accepts;
# then starts the installed torvex offscreen in a throwaway profile, which
# must show its main window, find the installed help and quit; both programs
# must tell the project's version.
# Usage: check-install.sh BUILD_DIR VERSION APP_ID
set -euo pipefail
usage="usage: check-install.sh BUILD_DIR VERSION APP_ID"
build=${1:?$usage}
version=${2:?$usage}
id=${3:?$usage}
work=$(mktemp -d "${TMPDIR:-/tmp}/torvex-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install (build the torvex and torvex-practice targets first)"; }

for f in bin/torvex bin/torvex-practice; do
  [ -x "$prefix/$f" ] || fail "$f is missing or not executable"
done
for f in share/torvex/help/Contents.htm share/torvex/help/OptionsDialog.htm \
         share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/48x48/apps/$id.png \
         share/icons/hicolor/256x256/apps/$id.png share/applications/$id.desktop \
         share/metainfo/$id.metainfo.xml share/man/man1/torvex.1.gz \
         share/man/man1/torvex-practice.1.gz share/doc/torvex/changelog.gz share/doc/torvex/copyright; do
  [ -s "$prefix/$f" ] || fail "$f is missing"
done

entry="$prefix/share/applications/$id.desktop"
command -v desktop-file-validate > /dev/null ||
  fail "desktop-file-validate not found (package desktop-file-utils: scripts/install-deps.sh)"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
grep -qx "Exec=$prefix/bin/torvex" "$entry" || fail "the entry does not start $prefix/bin/torvex"
grep -qx "Icon=$id" "$entry" || fail "the entry names another icon"
first=$(zcat "$prefix/share/doc/torvex/changelog.gz" | sed -n 1p)
[[ "$first" == "torvex ($version) "* ]] || fail "the changelog's first entry is not $version: $first"

for program in "torvex Torvex" "torvex-practice torvex-practice"; do
  read -r file name <<< "$program"
  got=$("$prefix/bin/$file" --version) || fail "$file --version failed"
  [ "$got" = "$name $version" ] || fail "$file --version says \"$got\", not \"$name $version\""
done

# A profile of its own and no session bus, so no keyring is asked and the
# user's settings are never touched.
mkdir -p "$work/home" "$work/config" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
out=$(env -u DBUS_SESSION_BUS_ADDRESS HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
      XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
      timeout 60 "$prefix/bin/torvex" --self-check 2>"$work/stderr") ||
  { cat "$work/stderr" >&2; echo "$out" >&2; fail "the installed torvex did not start and quit cleanly"; }
echo "$out"
case "$out" in
  *"main window shown; help $prefix/share/torvex/help/Contents.htm"*) ;;
  *) fail "the installed torvex did not find its installed help: $out" ;;
esac
echo "PASS: installed tree in $prefix"
