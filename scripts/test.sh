#!/usr/bin/env bash
# Installs the dependencies, builds the sanitizer test build and runs every test, then runs each
# fuzz target for a short bounded time, and fresh random scenes through the look-ahead's differential test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
ctest --preset test -j "$jobs"
# Fresh random scenes, live play against the look-ahead, for a bounded time. Its fixed seeds are a
# ctest case above; a disagreement fresh seeds find fails the run, printed with the seed to replay.
VELMORA_DIFFERENTIAL_SECONDS=${VELMORA_DIFFERENTIAL_SECONDS:-60} timeout 600 bash scripts/differential.sh
bash scripts/fuzz.sh
