#!/usr/bin/env bash
# Installs the dependencies, builds the game, its tools and the sample game (no tests or
# benchmarks, so the first start is quick), and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
cmake --build --preset default -j "$(nproc)"
cd build/sample
exec ../bin/velmora "$@"
