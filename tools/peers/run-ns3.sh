#!/usr/bin/env bash
# Runs the ns-3 side of the README's "Against ns-3" comparison and writes its results
# as data files, one row per run (seed):
#   docs/data/ns3-saturated.csv  basic access, saturated: 5, 10, 20, 30, 50 stations
#   docs/data/ns3-rts.csv        RTS/CTS, saturated, the same stations
#   docs/data/ns3-load.csv       Poisson at 10..150 % of the saturated rate (read from
#                                ns3-saturated.csv), 5, 20, 50 stations
# each at 6 and 54 Mbit/s. A station is saturated when its source offers three times what
# the network can carry (its queue of 500 stays full; the `lost` column counts the rest).
#
# Needs Debian's libns3-dev (3.37) and libgsl-dev; builds tools/peers/ns3-load.cc into
# build/peers/. Usage:
#   tools/peers/run-ns3.sh [sat|rts|load|all]
# Environment: JOBS (parallel runs, default 4), SEEDS (default "1 2 3"), SAT_TIME and
# LOAD_TIME (measured simulated seconds, default 30 and 60), OUT (default docs/data),
# NS3_LOAD (a built peer binary, to skip the build).
set -euo pipefail
cd "$(dirname "$0")/../.."
what=${1:-all}
case $what in
  sat | rts | load | all) ;;
  *) echo "Error: unknown part '$what' (sat, rts, load or all)" >&2; exit 2 ;;
esac
JOBS=${JOBS:-4}
SEEDS=${SEEDS:-"1 2 3"}
SAT_TIME=${SAT_TIME:-30}
LOAD_TIME=${LOAD_TIME:-60}
OUT=${OUT:-docs/data}
STATIONS_SAT=${STATIONS_SAT:-"5 10 20 30 50"}
STATIONS_LOAD=${STATIONS_LOAD:-"5 20 50"}
PERCENTS=${PERCENTS:-"10 30 50 70 90 100 110 150"}
mkdir -p "$OUT"

if [[ -z "${NS3_LOAD:-}" ]]; then
  mkdir -p build/peers
  NS3_LOAD=build/peers/ns3-load
  if [[ ! -x $NS3_LOAD || tools/peers/ns3-load.cc -nt $NS3_LOAD ]]; then
    g++ -O2 -std=c++17 -o "$NS3_LOAD" tools/peers/ns3-load.cc -I/usr/include -lns3-wifi \
      -lns3-core -lns3-network -lns3-mobility -lns3-propagation -lns3-spectrum -lns3-antenna \
      -lns3-energy
  fi
fi

# run FILE ARGS...: one line per run of "ARGS" (a list of lines on stdin), as CSV.
run() {
  local file=$1 tmp
  tmp=$(mktemp -d)
  xargs -P "$JOBS" -L 1 sh -c '"$0" "$@" > "'"$tmp"'/$(echo "$@" | tr " =-" "___").out"' \
    "$NS3_LOAD"
  # name=value pairs to CSV, the header from the names (every line has the same).
  local first
  first=$(ls "$tmp"/*.out | head -n 1)
  tr ' ' '\n' < "$first" | cut -d= -f1 | paste -sd, > "$file.tmp"
  cat "$tmp"/*.out | sed -E 's/[^ =]+=//g; s/ /,/g' | sort -t, -k2,2n -k1,1n -k3,3g -k6,6n \
    >> "$file.tmp"
  mv "$file.tmp" "$file"
  rm -rf "$tmp"
}

# Offered frames/s per station that saturates n stations at rate r (three times the most
# the medium carries: 2500 frames/s at 54 Mbit/s, 500 at 6).
sat_load() { awk -v n="$1" -v r="$2" 'BEGIN { print (r == 54 ? 7500 : 1500) / n }'; }

saturated() { # FILE RTS
  for r in 6 54; do for n in $STATIONS_SAT; do for s in $SEEDS; do
    echo "--n=$n --rate=$r --load=$(sat_load "$n" "$r") --time=$SAT_TIME --seed=$s --rts=$2"
  done; done; done | run "$1"
}

case $what in sat | all) saturated "$OUT/ns3-saturated.csv" 0 ;; esac
case $what in rts | all) saturated "$OUT/ns3-rts.csv" 1 ;; esac
case $what in
  load | all)
    for r in 6 54; do for n in $STATIONS_LOAD; do
      # ns-3's saturated rate per station, the mean over the seeds.
      fps=$(awk -F, -v n="$n" -v r="$r" 'NR == 1 { for (i = 1; i <= NF; i++) c[$i] = i; next }
        $c["n"] == n && $c["rate"] == r { s += $c["fps"]; k++ } END { print s / k / n }' \
        "$OUT/ns3-saturated.csv")
      for p in $PERCENTS; do for s in $SEEDS; do
        echo "--n=$n --rate=$r --load=$(awk -v f="$fps" -v p="$p" 'BEGIN { printf "%.6g", f * p / 100 }') --time=$LOAD_TIME --seed=$s"
      done; done
    done; done | run "$OUT/ns3-load.csv"
    ;;
esac
