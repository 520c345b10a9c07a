#!/usr/bin/env bash
# Times tools/vant-sweep against the plain ways of running the same runs, by
# hand (nothing here runs in ctest): the median wall time of ROUNDS rounds of
#   1. 1000 runs of time=0.02 through vant-sweep -j 8, and through xargs -P 8;
#   2. 400 short runs (20 points x 20 seeds) with the default -j, and with -j 1.
# Each vant-sweep round starts from an empty result folder.
#
#   tools/sweep-bench.sh [ROUNDS] [BUILD_DIR]
set -euo pipefail
rounds=${1:-5}
build=${2:-build}
here=$(cd "$(dirname "$0")" && pwd)
vant=$(cd "$build" && pwd)/vant
[ -x "$vant" ] || { echo "Error: no $vant; build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median_of() {  # median wall seconds of `rounds` runs of the command "$@"
  local times=()
  for _ in $(seq "$rounds"); do
    rm -rf "$work/out"
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

sweep_1000() { "$here/vant-sweep" run time=0.02 --seeds 1..1000 --out "$work/out" -j 8 -q --vant "$vant"; }
xargs_1000() { seq 1000 | xargs -P 8 -I{} "$vant" time=0.02 seed={} debug=1; }
sweep_400() { "$here/vant-sweep" run nn=2..21 time=0.05 --seeds 1..20 --out "$work/out" -q --vant "$vant" "$@"; }

a=$(median_of sweep_1000); b=$(median_of xargs_1000)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
printf '1000 runs of time=0.02: vant-sweep -j 8 %ss, xargs -P 8 %ss, ratio %s\n' "$a" "$b" \
  "$(ratio "$a" "$b")"
c=$(median_of sweep_400); d=$(median_of sweep_400 -j 1)
printf '400 short runs: default -j %ss, -j 1 %ss, ratio %s\n' "$c" "$d" "$(ratio "$c" "$d")"
