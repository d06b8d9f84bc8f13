#!/usr/bin/env bash
# Installs the Debian 12 packages Torvex builds, runs and tests with; quiet
# and quick when they are all there already. With --package, also what the
# Debian package is made and checked with (scripts/package.sh, package-check.sh).
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-webengine-dev
  libcurl4-openssl-dev libssl-dev zlib1g-dev libpugixml-dev libcpp-httplib-dev
  qtkeychain-qt6-dev
  libasound2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  gnome-keyring dbus dbus-x11 libsecret-tools
  openssl curl xauth xvfb fonts-dejavu-core
  desktop-file-utils
)
# dpkg-shlibdeps (dpkg-dev) and file work out the package's dependencies;
# appstreamcli and lintian check it.
package_tools=(dpkg-dev file appstream lintian)
if [ "${1:-}" = "--package" ]; then
  packages+=("${package_tools[@]}")
fi
if [ "${TORVEX_EXTRA_PACKAGES:-}" ]; then
  read -r -a extra <<< "$TORVEX_EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
