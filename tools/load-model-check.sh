#!/bin/bash
# The load model (vant-model load=...) against the simulator: for each
# station count and share of the saturated rate, three runs of TIME
# simulated seconds (seeds 1, 2, 3), their means of S, the collision
# probability per attempt (Pc_node) and the mean MAC service time (delay),
# beside the model's S, p and delay and the relative errors.
#
#   tools/load-model-check.sh [TIME]        (default 100)
#
# Environment: VANT, VANT_MODEL (default build/vant, build/vant-model),
# NN (default "5 10 20 50"), SHARES (percent, default "20 50 70 90"),
# EXTRA (more options for both, e.g. queue=1).
set -u
cd "$(dirname "$0")/.."
time=${1:-100}
vant=${VANT:-build/vant}
model=${VANT_MODEL:-build/vant-model}
extra=${EXTRA:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "nn, share, load, sim_S, model_S, err_S, sim_p, model_p, err_p, sim_delay, model_delay, err_delay"
for nn in ${NN:-5 10 20 50}; do
  # The saturated rate per station, frames/s.
  sat=$("$model" nn=$nn debug=0 stats=T $extra | awk -v n=$nn '{ printf "%.9g", $1 / 8184 / n }')
  for share in ${SHARES:-20 50 70 90}; do
    load=$(awk -v s="$sat" -v p="$share" 'BEGIN { printf "%.6g", s * p / 100 }')
    for seed in 1 2 3; do
      "$vant" nn=$nn load=$load time=$time seed=$seed debug=0 stats=S,Pc_node,delay $extra \
        >"$work/$nn-$share-$seed" 2>/dev/null &
    done
  done
done
wait
for nn in ${NN:-5 10 20 50}; do
  sat=$("$model" nn=$nn debug=0 stats=T $extra | awk -v n=$nn '{ printf "%.9g", $1 / 8184 / n }')
  for share in ${SHARES:-20 50 70 90}; do
    load=$(awk -v s="$sat" -v p="$share" 'BEGIN { printf "%.6g", s * p / 100 }')
    m=$("$model" nn=$nn load=$load debug=0 stats=S,p,delay $extra 2>/dev/null)
    cat "$work/$nn-$share-"{1,2,3} | tr -d ' ' | awk -F, -v nn=$nn -v sh=$share -v l=$load -v m="$m" '
      { s += $1 / 3; p += $2 / 3; d += $3 / 3 }
      END {
        split(m, v, ", ")
        printf "%d, %d, %s, %.6f, %.6f, %+.2f%%, %.5f, %.5f, %+.1f%%, %.6f, %.6f, %+.1f%%\n",
          nn, sh, l, s, v[1], 100 * (v[1] - s) / s, p, v[2], 100 * (v[2] - p) / p,
          d, v[3], 100 * (v[3] - d) / d
      }'
  done
done
