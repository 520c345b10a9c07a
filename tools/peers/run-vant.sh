#!/usr/bin/env bash
# Runs Vant on the grid of tools/peers/run-ns3.sh (the same stations, rates, loads and
# seeds; the loads read from docs/data/ns3-saturated.csv) and writes one row per run:
#   docs/data/vant-saturated${TAG}.csv, vant-rts${TAG}.csv, vant-load${TAG}.csv
# Usage:
#   tools/peers/run-vant.sh [sat|rts|load|all]
# Environment: VANT (default build/vant), OPTS (options added to every run, e.g. the
# timing options of the README's "Against ns-3"), TAG (a suffix for the files, e.g.
# "-timed"), JOBS, SEEDS, SAT_TIME, LOAD_TIME, OUT as for run-ns3.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
what=${1:-all}
case $what in
  sat | rts | load | all) ;;
  *) echo "Error: unknown part '$what' (sat, rts, load or all)" >&2; exit 2 ;;
esac
VANT=${VANT:-build/vant}
OPTS=${OPTS:-}
TAG=${TAG:-}
JOBS=${JOBS:-4}
SEEDS=${SEEDS:-"1 2 3"}
SAT_TIME=${SAT_TIME:-30}
LOAD_TIME=${LOAD_TIME:-60}
OUT=${OUT:-docs/data}
mkdir -p "$OUT"
STATIONS_SAT=${STATIONS_SAT:-"5 10 20 30 50"}
STATIONS_LOAD=${STATIONS_LOAD:-"5 20 50"}
PERCENTS=${PERCENTS:-"10 30 50 70 90 100 110 150"}
# The scenario (tools/peers/scenario.opts): 1534-byte frames (12000 + 272 bits),
# CW 15..1023 drawn 0..CW, no retry limit, a queue of 500.
SCENARIO="optfile=tools/peers/scenario.opts"
STATS=frames,pktps,attempts_node,Pc_node,offered,lost,queue_empty,sojourn,sojourn_std,delay,T

# run FILE: one run per line of stdin ("n rate load seed time basic"), as CSV.
run() {
  local file=$1
  {
    echo "n,rate,load,seed,time,$STATS"
    # shellcheck disable=SC2016
    xargs -P "$JOBS" -L 1 sh -c '
      row=$("$0" nn=$1 B=$(($2 * 1000000)) load=$3 seed=$4 time=$5 basic=$6 '"$SCENARIO $OPTS"' \
        stats='"$STATS"' debug=0 2>/dev/null) || { echo "failed: $*" >&2; exit 255; }
      echo "$1,$2,$3,$4,$5,$row"' "$VANT"
  } > "$file.tmp"
  { head -n 1 "$file.tmp"; tail -n +2 "$file.tmp" | sort -t, -k2,2n -k1,1n -k3,3g -k4,4n; } \
    > "$file"
  rm -f "$file.tmp"
}

saturated() { # FILE BASIC
  for r in 6 54; do for n in $STATIONS_SAT; do for s in $SEEDS; do
    echo "$n $r 0 $s $SAT_TIME $2"
  done; done; done | run "$1"
}

case $what in sat | all) saturated "$OUT/vant-saturated$TAG.csv" 1 ;; esac
case $what in rts | all) saturated "$OUT/vant-rts$TAG.csv" 0 ;; esac
case $what in
  load | all)
    for r in 6 54; do for n in $STATIONS_LOAD; do
      fps=$(awk -F, -v n="$n" -v r="$r" 'NR == 1 { for (i = 1; i <= NF; i++) c[$i] = i; next }
        $c["n"] == n && $c["rate"] == r { s += $c["fps"]; k++ } END { print s / k / n }' \
        "$OUT/ns3-saturated.csv")
      for p in $PERCENTS; do for s in $SEEDS; do
        echo "$n $r $(awk -v f="$fps" -v p="$p" 'BEGIN { printf "%.6g", f * p / 100 }') $s $LOAD_TIME 1"
      done; done
    done; done | run "$OUT/vant-load$TAG.csv"
    ;;
esac
