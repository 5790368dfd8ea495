#!/usr/bin/env bash
# Installs the dependencies, builds the game, its tools and the sample game, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
cd build/sample
exec ../bin/velmora "$@"
