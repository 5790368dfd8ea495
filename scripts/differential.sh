#!/usr/bin/env bash
# Random scenes run live and through the look-ahead, compared at every statement, with fresh
# seeds for a bounded time (VELMORA_DIFFERENTIAL_SECONDS, default 60). A disagreement prints its
# seed and scene; replay it with VELMORA_DIFFERENTIAL_SEED=N. Needs the test build (build-test/).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build-test}"
binary="$build/bin/velmora_lookahead_statement_differential_tests"
if [[ ! -x "$binary" ]]; then
  echo "differential.sh: $binary is missing; build the test preset first" >&2
  exit 1
fi
export VELMORA_DIFFERENTIAL_SECONDS="${VELMORA_DIFFERENTIAL_SECONDS:-60}"
exec "$binary" --gtest_filter='StatementDifferentialTest.RandomScenesAgreeAtEveryStatement'
