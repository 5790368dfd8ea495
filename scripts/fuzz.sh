#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its fixed seeds (fuzz/seeds/NAME, and
# build-fuzz/seeds/NAME that the build makes with the project's tools) for a fixed number of
# inputs (FUZZ_RUNS, default 10000) from a fixed random seed, so that the verdict is the same on
# every run of a commit. The targets run side by side, one per processor (FUZZ_JOBS), each over a
# fresh copy of its seeds: nothing is written into fuzz/seeds. Fresh inputs are
# scripts/explore.sh's, not this script's.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${FUZZ_RUNS:-10000}
jobs=${FUZZ_JOBS:-$(nproc)}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target fuzz_gate >/dev/null
shopt -s nullglob
targets=(build-fuzz/bin/fuzz_*)
work=build-fuzz/gate
rm -rf "$work"
mkdir -p "$work"
start=$SECONDS
run_one() {
  local t=$1 runs=$2 work=$3 name corpus start=$SECONDS
  name=$(basename "$t")
  corpus="$work/$name"
  mkdir -p "$corpus"
  for seeds in "fuzz/seeds/${name#fuzz_}" "build-fuzz/seeds/${name#fuzz_}"; do
    if [ -d "$seeds" ]; then cp "$seeds"/* "$corpus"/ 2>/dev/null || true; fi
  done
  # -reload=0: the corpus is read once, not again on a timer.
  if "$t" -seed=1 -runs="$runs" -reload=0 -rss_limit_mb=2048 -timeout=300 -print_final_stats=0 \
       -artifact_prefix="$work/$name-" "$corpus" >"$work/$name.log" 2>&1; then
    echo "fuzz: $name: $runs inputs ran clean ($((SECONDS - start)) s)" >"$work/$name.result"
  else
    { echo "fuzz: $name FAILED; its log, $work/$name.log, ends:"; tail -n 40 "$work/$name.log"; } >"$work/$name.result"
    return 1
  fi
}
export -f run_one
failed=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$runs" "$work" || failed=1
for t in "${targets[@]}"; do cat "$work/$(basename "$t").result" 2>/dev/null || echo "fuzz: $(basename "$t") did not run"; done
if ((failed)); then
  echo "fuzzing: FAILED (${#targets[@]} targets, $runs inputs each, $((SECONDS - start)) s)"
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets ran clean ($runs inputs each, $((SECONDS - start)) s)"
