#!/usr/bin/env bash
# The fixed random scenes of the statement differential test (seeds 1 to kFixedSeedCount and 1 to
# kOpcodeSeedCount of tests/lookahead/statement_differential_test.cpp, and every seed listed in
# tests/lookahead/differential_seeds.txt and differential_opcode_seeds.txt), run live and through
# the look-ahead and compared at every statement, on the optimised test build (the `differential` preset, built
# here), in as many slices side by side as the machine has processors (VELMORA_DIFFERENTIAL_JOBS).
# The slices split the one fixed list, so the verdict is the same on every run of a commit. Each
# slice stops at its first disagreement and prints the seed, its scene and the command that
# replays it. VELMORA_DIFFERENTIAL_SEED=N replays one seed, VELMORA_DIFFERENTIAL_SCENE=FILE one
# scene file; VELMORA_DIFFERENTIAL_ALL=1 runs each slice to its end, to list every seed that
# disagrees. Fresh seeds are scripts/explore.sh's, not this script's. Then, sliced the same way,
# the return differential test's fixed scenes (tests/lookahead/return_differential_test.cpp: every
# kind of return from live play on seeds 1 to its kFixedSeedCount and kOpcodeSeedCount, and every
# seed listed in tests/lookahead/return_seeds.txt and return_opcode_seeds.txt);
# VELMORA_DIFFERENTIAL_RETURNS=1 with a seed or a scene replays it there instead.
set -euo pipefail
cd "$(dirname "$0")/.."
# Both writers' fixed lists (the first writer's scenes and those written over the opcode table), and
# both lists of seeds that once disagreed.
replay_name=StatementDifferentialTest.RandomScenesAgreeAtEveryStatement:StatementDifferentialTest.OpcodeScenesAgreeAtEveryStatement
test_name=$replay_name:StatementDifferentialTest.SeedsThatOnceDisagreedAgree:StatementDifferentialTest.OpcodeSeedsThatOnceDisagreedAgree
binary=build-differential/bin/velmora_lookahead_statement_differential_tests
returns_binary=build-differential/bin/velmora_lookahead_return_differential_tests
returns_name=ReturnDifferentialTest.RandomScenesComeBackToWhatThePlayerSaw:ReturnDifferentialTest.OpcodeScenesComeBackToWhatThePlayerSaw
returns_test_name=$returns_name:ReturnDifferentialTest.SeedsThatOnceDisagreedComeBack:ReturnDifferentialTest.OpcodeSeedsThatOnceDisagreedComeBack
cmake --preset differential >/dev/null
cmake --build --preset differential -j "$(nproc)" --target velmora_lookahead_statement_differential_tests \
  velmora_lookahead_return_differential_tests >/dev/null
jobs="${VELMORA_DIFFERENTIAL_JOBS:-$(nproc)}"
if [[ -n "${VELMORA_DIFFERENTIAL_SEED:-}${VELMORA_DIFFERENTIAL_SCENE:-}" ]]; then
  if [[ -n "${VELMORA_DIFFERENTIAL_RETURNS:-}" ]]; then exec "$returns_binary" --gtest_filter="$returns_name"; fi
  exec "$binary" --gtest_filter="$replay_name"
fi
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
start=$SECONDS
failed=0
# The slices of one binary's tests side by side; each slice's summary, or its log when it failed.
run_slices() {
  local what=$1 bin=$2 filter=$3 i
  local pids=()
  for ((i = 0; i < jobs; ++i)); do
    # A slice that hangs fails instead of holding the gate.
    VELMORA_DIFFERENTIAL_SHARD="$i/$jobs" timeout 1800 "$bin" --gtest_filter="$filter" >"$logs/$what-$i.log" 2>&1 &
    pids+=("$!")
  done
  for ((i = 0; i < jobs; ++i)); do
    if wait "${pids[$i]}"; then
      echo "$what slice $i/$jobs: $(grep -h "^differential: seeds" "$logs/$what-$i.log" | sed "s/^differential: //" | paste -sd ';' || echo "no summary")"
    else
      failed=1
      echo "$what slice $i/$jobs found a disagreement (or did not finish):"
      cat "$logs/$what-$i.log"
    fi
  done
}
run_slices differential "$binary" "$test_name"
run_slices returns "$returns_binary" "$returns_test_name"
echo "differential: fixed seeds $( ((failed)) && echo 'FAILED' || echo 'agreed') in $((SECONDS - start)) s on $jobs processes"
exit "$failed"
