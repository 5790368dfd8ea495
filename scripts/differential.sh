#!/usr/bin/env bash
# Random scenes run live and through the look-ahead, compared at every statement, with fresh
# seeds for a bounded time (VELMORA_DIFFERENTIAL_SECONDS, default 60), in as many runs side by side
# as the machine has processors (VELMORA_DIFFERENTIAL_JOBS). A disagreement prints its seed and
# scene and fails; replay it with VELMORA_DIFFERENTIAL_SEED=N. Needs the test build (build-test/).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build-test}"
binary="$build/bin/velmora_lookahead_statement_differential_tests"
if [[ ! -x "$binary" ]]; then
  echo "differential.sh: $binary is missing; build the test preset first" >&2
  exit 1
fi
export VELMORA_DIFFERENTIAL_SECONDS="${VELMORA_DIFFERENTIAL_SECONDS:-60}"
jobs="${VELMORA_DIFFERENTIAL_JOBS:-$(nproc)}"
# One seed or one scene replayed runs once.
if [[ -n "${VELMORA_DIFFERENTIAL_SEED:-}${VELMORA_DIFFERENTIAL_SCENE:-}" ]]; then jobs=1; fi
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for ((i = 0; i < jobs; ++i)); do
  "$binary" --gtest_filter='StatementDifferentialTest.RandomScenesAgreeAtEveryStatement' >"$logs/$i.log" 2>&1 &
  pids+=("$!")
done
failed=0
for ((i = 0; i < jobs; ++i)); do
  if wait "${pids[$i]}"; then
    grep -h "fresh seeds agreed" "$logs/$i.log" || true
  else
    failed=1
    echo "differential.sh: run $i found a disagreement (or did not finish):"
    cat "$logs/$i.log"
  fi
done
exit "$failed"
