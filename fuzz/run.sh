#!/usr/bin/env bash
# Builds the fuzzers, replays every committed input, then fuzzes each target
# for FUZZ_SECONDS (default 60). A crash fails the run and leaves its input in
# build-fuzz/artifacts/; copy it to fuzz/regressions/TARGET/ once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}

cmake --preset fuzz
cmake --build --preset fuzz -j "${JOBS:-2}"
ctest --preset fuzz

mkdir -p build-fuzz/artifacts
for target in settings generator exec capi record; do
  work=build-fuzz/corpus-work/$target
  mkdir -p "$work"
  echo "== fuzz_$target for ${seconds}s"
  ./build-fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build-fuzz/artifacts/$target- "$work" fuzz/corpus/$target fuzz/regressions/$target \
    2> build-fuzz/fuzz_$target.log || { tail -n 40 build-fuzz/fuzz_$target.log; exit 1; }
  grep -E "DONE|stat::number_of_executed_units|stat::peak_rss_mb" build-fuzz/fuzz_$target.log
done
