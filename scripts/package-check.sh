#!/usr/bin/env bash
# Builds the Debian package and checks it the way a trader meets it: lintian,
# appstreamcli and desktop-file-validate accept it and nothing of the build
# tree is inside; `apt-get install ./torvex_*.deb` installs it; the installed
# torvex starts offscreen in a throwaway profile and finds its help; both
# programs tell the package's version; `apt-get purge` removes it and leaves
# nothing of it under /usr. Installs and removes system packages: run it as
# root on a machine made for it (CI).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
step() { echo "== package: $1 ($((SECONDS - started)) s in) =="; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "run as root: it installs and removes the package"

step "build"
deb=$(realpath "$(scripts/package.sh | tail -n 1)")
[ -f "$deb" ] || fail "scripts/package.sh made no package"
build=$(cd "$(dirname "$deb")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/torvex-package.XXXXXX")
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q torvex >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
echo "$deb: $(du -k "$deb" | cut -f1) KiB"
dpkg-deb --info "$deb"
version=$(dpkg-deb --field "$deb" Version)

step "contents"
dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|; s|/$||' | grep -v '^/$' > "$work/files"
outside=$(grep -v '^/usr\(/\|$\)' "$work/files" || true)
[ -z "$outside" ] || fail "the package installs outside /usr: $outside"
dpkg-deb --extract "$deb" "$work/root"
# Neither a file of the build tree nor a path into it (an RPATH, a staging path).
if grep -rlF "$build" "$work/root"; then fail "the files above name the build tree $build"; fi
metainfo=$(ls "$work/root/usr/share/metainfo/"*.metainfo.xml)
id=$(basename "$metainfo" .metainfo.xml)
for f in usr/bin/torvex usr/bin/torvex-practice; do
  file "$work/root/$f" | grep -q "ELF.*, stripped" || fail "$f is not a stripped ELF program"
done

step "lintian, appstreamcli, desktop-file-validate"
# Errors and warnings fail; what is left is explained in the package's overrides.
lintian --fail-on error,warning --display-info "$deb"
appstreamcli validate --no-net --explain "$metainfo"
entry="$work/root/usr/share/applications/$id.desktop"
desktop-file-validate "$entry"
grep -qx "Exec=/usr/bin/torvex" "$entry" || fail "the menu entry does not start /usr/bin/torvex"

step "install"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb"
dpkg-query -W -f='${Status}\n' torvex | grep -q "install ok installed" || fail "torvex is not installed"

step "run the installed programs"
for program in "torvex Torvex" "torvex-practice torvex-practice"; do
  read -r file name <<< "$program"
  got=$("/usr/bin/$file" --version) || fail "$file --version failed"
  [ "$got" = "$name $version" ] || fail "$file --version says \"$got\", not \"$name $version\""
  echo "$got"
done
# A profile of its own and no session bus: no keyring is asked, nothing of the
# machine's own settings is read or written.
mkdir -p "$work/home" "$work/config" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
out=$(cd "$work/home" && env -u DBUS_SESSION_BUS_ADDRESS HOME="$work/home" \
      XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
      QT_QPA_PLATFORM=offscreen timeout 60 /usr/bin/torvex --self-check 2>"$work/stderr") ||
  { cat "$work/stderr" >&2; echo "$out" >&2; fail "the installed torvex did not start and quit cleanly"; }
echo "$out"
[ "$out" = "Torvex $version: main window shown; help /usr/share/torvex/help/Contents.htm" ] ||
  fail "the installed torvex did not show its window or find the installed help"

step "remove"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q torvex
installed=0
! dpkg-query -W -f='${Status}\n' torvex 2>/dev/null | grep -q "installed" || fail "torvex is still installed"
# Every file is gone; a folder may stay only where another package owns it.
left=()
while read -r path; do
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    dpkg-query -S "$path" >/dev/null 2>&1 || left+=("$path")
  elif [ -e "$path" ] || [ -L "$path" ]; then
    left+=("$path")
  fi
done < "$work/files"
[ ${#left[@]} -eq 0 ] || fail "left under /usr after the purge: ${left[*]}"

step "done"
echo "PASS: $(basename "$deb") builds, installs, runs and removes cleanly"
