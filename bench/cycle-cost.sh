#!/bin/bash
# The cost of one contention cycle on an ideal channel, by station count:
# each row runs a scenario to two time limits and divides the difference in
# loop time (the "# sim" line) by the difference in attempts (frames and
# collisions, one per busy period), so that start-up and the first slots
# played one by one drop out. Loop times are the minimum of RUNS runs.
#
#   bench/cycle-cost.sh [RUNS]      (default 5; VANT=path, default build/vant)
#
# Extra OPTION=VALUE pairs in ARGS are added to every run (e.g. ARGS=ffwd=0).
set -eu
cd "$(dirname "$0")/.."
vant=${VANT:-build/vant}
runs=${1:-5}
extra=${ARGS:-}

# loop seconds (minimum over the runs) and attempts of one option set
measure() {
  local best="" out s
  for ((r = 0; r < runs; ++r)); do
    # shellcheck disable=SC2086
    out=$("$vant" "$@" $extra seed=1 debug=2 2>&1 >/dev/null)
    s=$(printf '%s\n' "$out" | awk '/^# sim/{print $3}')
    if [ -z "$best" ] || awk "BEGIN{exit !($s < $best)}"; then best=$s; fi
  done
  # shellcheck disable=SC2086
  local attempts
  attempts=$("$vant" "$@" $extra seed=1 debug=1 2>/dev/null |
    awk -F', *' 'NR==1{for(i=1;i<=NF;i++) if($i=="attempts") c=i} NR==2{print $c}')
  echo "$best $attempts"
}

echo "| scenario | t1 | t2 | attempts t1..t2 | loop s t1..t2 | ns per cycle |"
echo "|---|---:|---:|---:|---:|---:|"
while read -r name options t1 t2; do
  options=${options//,/ }
  # shellcheck disable=SC2086
  read -r s1 a1 < <(measure $options time=$t1)
  # shellcheck disable=SC2086
  read -r s2 a2 < <(measure $options time=$t2)
  awk -v n="$name" -v t1="$t1" -v t2="$t2" -v s1="$s1" -v s2="$s2" -v a1="$a1" -v a2="$a2" \
    'BEGIN{printf "| %s | %s | %s | %d | %.4f | %.0f |\n", n, t1, t2, a2-a1, s2-s1, (s2-s1)*1e9/(a2-a1)}'
done <<'SCENARIOS'
ideal-6M-nn20 nn=20 10 100
ideal-6M-nn100 nn=100 2 20
ideal-6M-nn1000 nn=1000 1 5
ideal-6M-nn10000 nn=10000 0.1 1
noack-nn20 L=20,nn=20 2 20
noack-nn1000 L=20,nn=1000 0.5 2
SCENARIOS
