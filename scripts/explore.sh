#!/usr/bin/env bash
# Exploration, not part of the test command: fresh random seeds of the statement and the return
# differential tests and fresh fuzz inputs, for MINUTES (default 10) on every processor
# (EXPLORE_JOBS): the first half of the time the differential tests, the second half the fuzz
# targets. Prints each finding: a differential seed that disagrees with the command that replays
# it, and a fuzz target's crash file with the command that replays it. A statement test's seed
# found goes into tests/lookahead/differential_seeds.txt (or differential_opcode_seeds.txt for a
# scene written over the opcode table) with what it found, a return test's seed into
# tests/lookahead/return_seeds.txt (or return_opcode_seeds.txt) and its cause cut down into a case
# of tests/lookahead/rewind_play_test.cpp, and a mended crash's file into fuzz/seeds/NAME, so
# that the test command runs them from then on. A slow unit is replayed once and reported only if it is
# slow again; a crash, a leak or a timeout is always reported. Exits 1 when anything is found.
#   usage: scripts/explore.sh [MINUTES]
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
jobs=${EXPLORE_JOBS:-$(nproc)}
half=$((minutes * 30))
((half > 0)) || { echo "explore.sh: MINUTES must be a whole number above 0" >&2; exit 2; }
# The processes take turns over the statement test's two writers and the return test's two (every
# kind of return from live play): the first writer's scenes and those written over the opcode table.
test_names=(StatementDifferentialTest.RandomScenesAgreeAtEveryStatement
  StatementDifferentialTest.OpcodeScenesAgreeAtEveryStatement
  ReturnDifferentialTest.RandomScenesComeBackToWhatThePlayerSaw
  ReturnDifferentialTest.OpcodeScenesComeBackToWhatThePlayerSaw)
binaries=(build-differential/bin/velmora_lookahead_statement_differential_tests
  build-differential/bin/velmora_lookahead_statement_differential_tests
  build-differential/bin/velmora_lookahead_return_differential_tests
  build-differential/bin/velmora_lookahead_return_differential_tests)
cmake --preset differential >/dev/null
cmake --build --preset differential -j "$jobs" --target velmora_lookahead_statement_differential_tests \
  velmora_lookahead_return_differential_tests >/dev/null
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" >/dev/null
out="build-explore/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$out/differential" "$out/findings"
found=0

echo "explore: fresh differential seeds for ${half} s on $jobs processes"
pids=()
for ((i = 0; i < jobs; ++i)); do
  VELMORA_DIFFERENTIAL_SECONDS=$half timeout $((half + 600)) "${binaries[$((i % 4))]}" --gtest_filter="${test_names[$((i % 4))]}" \
    >"$out/differential/$i.log" 2>&1 &
  pids+=("$!")
done
for pid in "${pids[@]}"; do wait "$pid" || true; done
for ((i = 0; i < jobs; ++i)); do
  log="$out/differential/$i.log"
  grep -h '^differential: .* fresh seeds run' "$log" || echo "differential: run $i did not finish (see $log)"
  if grep -q '^differential: seed .* disagrees' "$log"; then
    found=1
    grep -h -A1 '^differential: seed .* disagrees' "$log" | grep -v '^--$' | sed 's/^/FOUND /'
    echo "FOUND   (scenes and failures: $log)"
  fi
done

shopt -s nullglob
targets=(build-fuzz/bin/fuzz_*)
waves=$(((${#targets[@]} + jobs - 1) / jobs))
seconds=$((half / waves))
((seconds > 0)) || seconds=1
echo "explore: ${#targets[@]} fuzz targets, fresh inputs, ${seconds} s each, $jobs side by side"
explore_one() {
  local t=$1 seconds=$2 out=$3 name corpus
  name=$(basename "$t")
  # A corpus of its own that grows from run to run; fuzz/seeds stays as it is.
  corpus="build-explore/corpus/$name"
  mkdir -p "$corpus"
  for seeds in "fuzz/seeds/${name#fuzz_}" "build-fuzz/seeds/${name#fuzz_}"; do
    if [ -d "$seeds" ]; then cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true; fi
  done
  "$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 -print_final_stats=0 \
    -artifact_prefix="$out/findings/$name-" "$corpus" >"$out/$name.log" 2>&1 || true
}
export -f explore_one
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'explore_one "$@"' _ {} "$seconds" "$out"
# libFuzzer's slow-unit threshold, in seconds: a unit it reports as slow is replayed once more
# alone, and is a finding only if it is slow again (a busy machine makes fast units slow).
slow_seconds=10
for f in "$out"/findings/*; do
  name=$(basename "$f")
  target=${name%%-*}
  if [[ "$name" == *-slow-unit-* ]]; then
    start_ms=$(date +%s%3N)
    "build-fuzz/bin/$target" "$f" >/dev/null 2>&1 || true
    took=$(($(date +%s%3N) - start_ms))
    if ((took < slow_seconds * 1000)); then
      echo "explore: $name was slow under load and replays in $took ms; not a finding"
      continue
    fi
  fi
  found=1
  echo "FOUND fuzz target $target: $f"
  echo "FOUND   replay: build-fuzz/bin/$target $f   (log: $out/$target.log)"
done
if ((found)); then
  echo "explore: findings above; logs in $out"
  exit 1
fi
echo "explore: nothing found in $minutes minutes; logs in $out"
