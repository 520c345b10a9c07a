#!/usr/bin/env bash
# Builds the libFuzzer targets (clang++, build-fuzz/) and runs each for the
# given number of seconds (default 20). Before fuzzing, every input kept in
# fuzz/regression/<target>/ is replayed: those are the inputs of crashes
# found and fixed, so a returning fault fails at once. New findings are
# written to build-fuzz/artifacts/; the growing corpora stay in
# build-fuzz/corpus/ between runs.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]     targets: Arguments OptionsFile Topology CSV
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(Arguments OptionsFile Topology CSV)

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVANT_FUZZ=ON -DVANT_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-fuzz -j 4 --target "${targets[@]/%/Fuzzer}"

status=0
for target in "${targets[@]}"; do
  binary=build-fuzz/fuzz/${target}Fuzzer
  regression=fuzz/regression/$target
  seeds=fuzz/corpus/$target
  corpus=build-fuzz/corpus/$target
  artifacts=build-fuzz/artifacts/$target/
  mkdir -p "$corpus" "$artifacts"
  if compgen -G "$regression/*" >/dev/null; then
    echo "== $target: replaying $(ls "$regression" | wc -l) regression inputs"
    "$binary" -close_fd_mask=3 "$regression"/* >/dev/null 2>build-fuzz/$target-replay.log ||
      { cat build-fuzz/$target-replay.log; status=1; continue; }
  fi
  echo "== $target: fuzzing for $seconds s"
  dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  if ! "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 \
      -print_final_stats=1 -artifact_prefix="$artifacts" "${dirs[@]}" \
      >build-fuzz/$target.log 2>&1; then
    tail -n 60 build-fuzz/$target.log
    echo "== $target: FAILED (input kept in $artifacts)"
    status=1
  else
    grep -E "stat::number_of_executed_units|cov:" build-fuzz/$target.log | tail -n 2
  fi
done
exit $status
