#!/usr/bin/env bash
# The test command: installs the dependencies, builds the sanitizer test build and runs every test,
# then the statement and return differential tests' fixed seeds in slices side by side on the
# optimised test build (scripts/differential.sh), then each fuzz target over its fixed seeds for a
# fixed number of inputs (scripts/fuzz.sh). Nothing in it is drawn afresh, so a commit gets the same verdict on
# every run; fresh seeds and inputs are scripts/explore.sh's. Every step runs; the verdict of
# each is printed at the end, and the command fails when any step failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
verdicts=()
failed=0
step() {
  local name=$1 start=$SECONDS
  shift
  if "$@"; then
    verdicts+=("passed: $name ($((SECONDS - start)) s)")
  else
    verdicts+=("FAILED: $name ($((SECONDS - start)) s)")
    failed=1
  fi
}
step "every test (ctest)" ctest --preset test -j "$jobs"
step "fixed differential seeds (scripts/differential.sh)" bash scripts/differential.sh
step "fixed fuzz runs (scripts/fuzz.sh)" bash scripts/fuzz.sh
printf '%s\n' "${verdicts[@]}"
exit "$failed"
