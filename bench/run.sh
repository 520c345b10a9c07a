#!/bin/sh
# Builds the program and the benchmark, then times every scenario and checks
# its report digest against bench/digests.txt.
#
#   bench/run.sh [RUNS] [BENCH ARGS...]   fast-forward, then slot by slot (ffwd=0)
#   bench/run.sh record                   re-records the digests from the
#                                         slot-by-slot reference loop
#
# RUNS (default 5) runs per scenario; the table shows medians. Further
# arguments go to build/bench/vant_bench (e.g. --only nn20).
set -e
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null
cmake --build build -j4 --target vant vant_bench >/dev/null
bench=./build/bench/vant_bench
if [ "$1" = record ]; then
  exec "$bench" --vant ./build/vant --runs 1 --record bench/digests.txt ffwd=0
fi
runs=${1:-5}
[ $# -gt 0 ] && shift
status=0
echo "fast-forward (ffwd=1, the default), median of $runs runs:"
"$bench" --vant ./build/vant --runs "$runs" --check bench/digests.txt "$@" || status=1
echo
echo "slot by slot (ffwd=0), median of $runs runs:"
"$bench" --vant ./build/vant --runs "$runs" --check bench/digests.txt ffwd=0 "$@" || status=1
exit $status
