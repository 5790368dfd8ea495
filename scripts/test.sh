#!/usr/bin/env bash
# Installs the dependencies, builds the sanitizer test build and runs every test, then runs each
# fuzz target for a short bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
ctest --preset test -j "$jobs"
bash scripts/fuzz.sh
