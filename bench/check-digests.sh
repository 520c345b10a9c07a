#!/bin/sh
# Checks the results of every benchmark scenario, in both loops, against
# bench/digests.txt: one run each, no timing shown. Prints the scenarios whose
# digest differs and exits non-zero if any does. Expects a built tree
# (build/vant, build/bench/vant_bench).
set -u
cd "$(dirname "$0")/.."
bench=./build/bench/vant_bench
status=0
for loop in ffwd=1 ffwd=0; do
  if ! out=$("$bench" --vant ./build/vant --runs 1 --check bench/digests.txt "$loop"); then
    status=1
  fi
  # Rows of the table are "| scenario | ... | digest ok |"; keep name and verdict.
  bad=$(printf '%s\n' "$out" | grep '^| ' | grep -v -e ' ok |$' -e '^| scenario' -e '^|---')
  if [ -n "$bad" ]; then
    status=1
    printf 'bench digests differ (%s):\n%s\n' "$loop" "$bad"
  fi
done
[ $status -eq 0 ] && echo "bench digests: every scenario ok in both loops"
exit $status
