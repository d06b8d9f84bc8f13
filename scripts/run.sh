#!/usr/bin/env bash
# Installs what is missing, builds, starts a fresh practice exchange and opens
# Torvex in a practice profile of its own; stops the exchange when Torvex closes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build >/dev/null
echo "Torvex is not wired to the practice exchange yet."
