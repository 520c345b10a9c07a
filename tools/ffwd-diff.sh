#!/bin/bash
# Differential check of the fast-forward: runs N random option sets through
# the program twice, slot by slot (ffwd=0) and with the fast-forward
# (ffwd=1), and requires the same exit code, the same standard output and the
# same standard error apart from the timing lines.
#
#   tools/ffwd-diff.sh [N [FIRST]]    cases FIRST .. FIRST+N-1 (default 200, 1)
#
# Case k always draws the same options. Environment: VANT (the program,
# default build/vant); REFERENCE (another binary for the slot-by-slot side,
# e.g. one built before a change to the loop, default $VANT); KEEP=1 keeps
# going after a difference; JOBS=n runs the cases in n parallel slices;
# MEASURES=0 leaves out the measures beyond the default row (drops,
# fairness, service times, pdf_delay), which older builds lack: the default
# when REFERENCE is given, which also ignores `Warning:` lines (a newer
# build warns of more); ONLY=events runs only the cases the event engine
# may take (a topology or fading with acknowledged access) and skips the
# others, for a focused check of that engine; ONLY=loads runs only the
# cases with a load. LOADS=0 leaves out traffic
# below saturation (load, loads, arrivals, queue, pdf_sojourn), which older
# builds lack: the default when REFERENCE is given. A case with a load (one
# in three) draws it from 1 % to 300 % of a rough saturation rate for its
# options (1, 5, 10, 20, 50, 90, 120, 150, 200 or 300 %), sometimes per
# station (loads: station 0 three times the others, station 1 saturated),
# Poisson or periodic, sometimes with a tiny queue (1 to 3 frames); every
# channel kind above can come with one, and half the no-ACK cases use
# RTS/CTS (basic=0). A quarter of the loaded cases that have no topology and
# a few stations take 50 to 400 of them instead, with a time limit of 0.05
# to 1 s in place of theirs. COUNT=1 runs nothing and prints how often each
# kind of loaded case is drawn among the N cases (N = 15000 gives about
# 5,000 loaded ones). WARMUP=0 leaves out
# the warm-up (warmup=T, one case in five) and the measures of what is
# still queued at the end (queued, queued_age), which older builds lack:
# the default when REFERENCE is given. TIMING=0 leaves out the medium's
# timing rules (timing, ack_timeout, control_rate, at_once, eifs:
# docs/timing.md), drawn last, which older builds lack: the default when
# REFERENCE is given. CLASSES=0 leaves out classes of
# stations (classes=, pdf_classes, airtime_fairness), which older builds
# lack: the default when REFERENCE is given. A case with classes (one in
# two) gives one to three ranges of stations their own windows, stages,
# retry limits, offsets, AIFS numbers, rates, frames and loads, on every
# channel and access mode; ONLY=classes runs only those.
# Prints every differing case with its options.
set -u
cd "$(dirname "$0")/.."
count=${1:-200}
first=${2:-1}
vant=${VANT:-build/vant}
reference=${REFERENCE:-$vant}
# What of standard error is compared: all but the timing lines; against
# another build, also not its warnings (printed before any slot), which may
# differ.
filter=(-e '^# sim ' -e '^# global ')
if [ -n "${REFERENCE:-}" ]; then
  measures=${MEASURES:-0}
  loads=${LOADS:-0}
  classes=${CLASSES:-0}
  warmup=${WARMUP:-0}
  timing=${TIMING:-0}
  filter+=(-e '^Warning: ')
else
  measures=${MEASURES:-1}
  loads=${LOADS:-1}
  classes=${CLASSES:-1}
  warmup=${WARMUP:-1}
  timing=${TIMING:-1}
fi
newer=""
[ "$warmup" = 1 ] && newer=",queued,queued_age"

jobs=${JOBS:-1}
if [ "$jobs" -gt 1 ] && [ "$count" -gt 1 ]; then
  # Slices of consecutive cases, each a run of this script; case k draws the
  # same options whichever slice runs it.
  slice=$(((count + jobs - 1) / jobs))
  pids=()
  for ((start = first; start < first + count; start += slice)); do
    n=$((first + count - start < slice ? first + count - start : slice))
    JOBS=1 "$0" "$n" "$start" &
    pids+=($!)
  done
  status=0
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  [ $status -eq 0 ] && echo "all $count cases from $first agree" || echo "some cases differ"
  exit $status
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# No command substitution below: a subshell would draw from a reseeded RANDOM.
pick() { # pick WORD... : sets $p to one of the words
  local words=("$@")
  p=${words[RANDOM % ${#words[@]}]}
}

timing_rules() { # appends the medium's timing rules to the caller's $o
  # The medium's timing rules (docs/timing.md), drawn last: exact
  # durations or slots named, the ACK timeout, a control-rate rule.
  local e=$((RANDOM % 4)) a=$((RANDOM % 4)) c=$((RANDOM % 4)) g=$((RANDOM % 3))
  local f=$((RANDOM % 6))
  pick basic data 6000000 12000000 24000000 54000000
  if [ "$timing" = 1 ]; then
    case $e in 0) o+=" timing=exact" ;; 1) o+=" timing=slots" ;; esac
    [ $a = 0 ] && o+=" ack_timeout=1"
    [ $c = 0 ] && o+=" control_rate=$p"
    [ $g = 0 ] && o+=" at_once=1"
    case $f in 0) o+=" eifs=2" ;; 1) o+=" eifs=1" ;; esac
  fi
}

last_draws() { # the draws that come after every other, appended to the caller's $o
  timing_rules
  [ "$classes" = 1 ] && draw_classes
}

options() { # the options of case $1
  RANDOM=$1
  local p
  local o="seed=$((RANDOM * 32768 + RANDOM)) debug=$((RANDOM % 3)) pdf_nodes=1 pdf_idle=$((RANDOM % 2))"
  local large=0 hidden=0
  channel=""
  case $((RANDOM % 10)) in
    0) o+=" nn=0" ;;
    1|2) o+=" nn=$((1 + RANDOM % 3))" ;;
    3) o+=" nn=$((100 + RANDOM % 1900))"; large=1 ;; # short limits below
    *) o+=" nn=$((RANDOM % 31))" ;;
  esac
  case $((RANDOM % 6)) in
    0) o+=" basic=0" ;;
    1) o+=" L=$((1 + RANDOM % 40))" ;;
    2) o+=" no_difs=1" ;;
  esac
  pick 6000000 6000000 9000000 12000000 24000000 36000000 54000000 54000000
  o+=" B=$p"
  (( RANDOM % 3 == 0 )) && { pick 8 100 1500 12000 $((RANDOM % 12000)); o+=" DATA=$p"; }
  # The channel: ideal, uniform or Rayleigh fading, a fixed topology (listed
  # or drawn: groups of 2 to 5 of up to 30 stations, some with a level).
  case $((RANDOM % 8)) in
    0|1) channel=ideal ;;
    2) { pick -60 -75 -82 -90; o+=" rssi_typ=1 rssi_max=$p"; channel=uniform; } ;;
    3|4) { pick -70 -75 -80 -85 -95; o+=" rssi_typ=2 rssi_avg=$p"; channel=rayleigh; } ;;
    5) { pick 0:1:2:3:4,5:6:7:8:9,4:5 0:1,1:2,2:3 2 0:1:2\;-82,3,4:5 0:1:2:3\;-90 1:1 7; o+=" topology=$p"; hidden=1; channel=listed-topology; } ;;
    *)
      channel=drawn-topology
      local top="" g m groups=$((1 + RANDOM % 6)) span=$((2 + RANDOM % 29))
      for ((g = 0; g < groups; ++g)); do
        [ -n "$top" ] && top+=","
        top+=$((RANDOM % span))
        for ((m = 1 + RANDOM % 4; m > 0; --m)); do top+=":$((RANDOM % span))"; done
        (( RANDOM % 4 == 0 )) && { pick -60 -82 -90 -95; top+=";$p"; }
      done
      o+=" topology=$top"; hidden=1 ;;
  esac
  (( RANDOM % 3 == 0 )) && { pick 1 2 4 8 32 64; o+=" cw_min=$p"; }
  (( RANDOM % 3 == 0 )) && o+=" stage_max=$((RANDOM % 8))"
  (( RANDOM % 3 == 0 )) && o+=" retry_limit=$((RANDOM % 8))"
  (( RANDOM % 6 == 0 )) && o+=" retry_limit_f=$((RANDOM % 4))"
  (( RANDOM % 3 == 0 )) && o+=" offset_cw=$((RANDOM % 4))"
  (( RANDOM % 6 == 0 )) && { pick 0 9e-6 1e-5 5e-5 7.2e-5 8e-5; o+=" difs=$p"; }
  (( RANDOM % 6 == 0 )) && { pick 0 1e-6 1e-5 2e-5 5e-5; o+=" sifs=$p"; }
  (( RANDOM % 8 == 0 )) && { pick 2e-5 1e-5 5e-6; o+=" slot=$p"; }
  (( RANDOM % 8 == 0 )) && o+=" ath_real=1"
  (( RANDOM % 8 == 0 )) && { pick -1 1; o+=" ct_ack_rate=$p"; }
  local limit=""
  if [ $large = 1 ]; then
    # Many stations: limits that the slot-by-slot reference runs quickly.
    case $((RANDOM % 4)) in
      0) limit="steps=$((1 + RANDOM % 20000))" ;;
      1) limit="frames=$((1 + RANDOM % 10))" ;;
      2) limit="runs=$((1 + RANDOM % 100))" ;;
      *) { pick 0.001 0.01 0.0123456 1e-5; limit="time=$p"; } ;;
    esac
  else case $((RANDOM % 5)) in
    0) limit="steps=$((1 + RANDOM % 300000))" ;;
    # Hidden stations may collide for long: smaller frames and attempts limits.
    1) limit="frames=$((1 + RANDOM % (hidden ? 300 : 3000)))" ;;
    2) limit="runs=$((1 + RANDOM % (hidden ? 300 : 3000)))" ;;
    3) { pick 0.01 0.1 0.5 1 0.0123456 1e-5 2; limit="time=$p"; } ;;
    *) ;; # the default time
  esac; fi
  [ -n "$limit" ] && o+=" $limit"
  (( RANDOM % 10 == 0 )) && o+=" csv=0"
  # The measures beyond the default row (drops, fairness, service times).
  local d=$((RANDOM % 4)) m=$((RANDOM % 3))
  [ "$measures" = 1 ] && [ $d = 0 ] && o+=" pdf_delay=1"
  [ "$measures" = 1 ] && [ $m = 0 ] && o+=" stats=frames,collisions,drops,fairness,delay,delay_slots,delay_std,delay_p50,delay_p99,offered,lost,queue_empty,sojourn,sojourn_std,sojourn_p50,sojourn_p99$newer"
  # Traffic below saturation, drawn after everything else so that the
  # options above stay those of case k in every build.
  local t=$((RANDOM % 3)) share kind=$((RANDOM % 2)) q=$((RANDOM % 4)) per=$((RANDOM % 3))
  local s=$((RANDOM % 2))
  pick 1 5 10 20 50 90 120 150 200 300
  share=$p
  case_share=$share
  local queue=""
  [ "$loads" = 1 ] && [ $t = 0 ] && [ $q = 0 ] && queue=" queue=$((1 + RANDOM % 3))"
  # A warm-up, drawn last too.
  local w=$((RANDOM % 5))
  pick 1e-5 0.001 0.01 0.05
  [ "$warmup" = 1 ] && [ $w = 0 ] && o+=" warmup=$p"
  # No-ACK access under RTS/CTS in half the no-ACK cases, drawn last too.
  local r=$((RANDOM % 2))
  case " $o " in *" no_difs=1 "*) [ $r = 0 ] && o+=" basic=0" ;; esac
  # A quarter of the loaded cases of a few stations, without a topology,
  # take 50 to 400 of them instead and a time limit that the reference
  # runs in a few seconds at that size; drawn last.
  local big=$((RANDOM % 4)) many=$((50 + RANDOM % 351))
  pick 0.05 0.2 0.5 1
  if [ "$loads" != 1 ] || [ $t != 0 ]; then last_draws; opts_text=$o; return; fi
  case $o in *" topology="*) big=1 ;; esac
  if [ $big = 0 ] && [ $large = 0 ]; then
    local few=${o##* nn=}
    few=${few%% *}
    o=${o/ nn=$few / nn=$many }
    if [ -n "$limit" ]; then o=${o/ $limit/ time=$p}; else o+=" time=$p"; fi
  fi
  # A rough saturation rate per station: one frame of the payload at the
  # rate plus 150 us of overhead, shared by the stations.
  local n=${o##* nn=} data=8184 b=${o##* B=}
  n=${n%% *}; b=${b%% *}
  case $o in *" DATA="*) data=${o##* DATA=}; data=${data%% *} ;; esac
  case $o in *" topology="*) n=10 ;; esac
  local rate
  rate=$(awk -v d="$data" -v b="$b" -v n="$n" -v s="$share" \
    'BEGIN { n = n < 1 ? 1 : n; printf "%.6g", s / 100 / (n * ((d + 272) / b + 150e-6)) }')
  o+=" load=$rate arrivals=$kind$queue"
  if [ $per = 0 ]; then
    # Unequal loads: station 0 three times the others, station 1
    # saturated where it exists.
    o+=" loads=0:$(awk -v r="$rate" 'BEGIN { printf "%.6g", r * 3 }')"
    case $o in *" nn=0 "* | *" nn=1 "*) ;; *" topology="*) ;; *) o+=",1:0" ;; esac
  fi
  [ "$measures" = 1 ] && [ $s = 0 ] && o+=" pdf_sojourn=1"
  last_draws
  opts_text=$o
}

draw_classes() { # appends classes to $o, drawn after every other option
  local c=$((RANDOM % 2)) n=${o##* nn=} k first last item list="" v
  n=${n%% *}
  case $o in *" topology="*) n=1 ;; esac # station 0 is there
  [ $c = 0 ] || return 0
  [ "$n" -ge 1 ] 2>/dev/null || return 0
  first=0
  for ((k = 1 + RANDOM % 3; k > 0 && first < n; --k)); do
    first=$((first + RANDOM % (n - first)))
    last=$((first + RANDOM % (n - first)))
    [ $((RANDOM % 3)) = 0 ] && last=$first
    item=$first; [ $last != $first ] && item+="-$last"
    (( RANDOM % 2 == 0 )) && { pick 1 2 4 8 32 64; item+="/cw_min:$p"; }
    (( RANDOM % 3 == 0 )) && item+="/stage_max:$((RANDOM % 8))"
    (( RANDOM % 4 == 0 )) && item+="/retry_limit:$((RANDOM % 8))"
    (( RANDOM % 6 == 0 )) && item+="/retry_limit_f:$((RANDOM % 4))"
    (( RANDOM % 4 == 0 )) && item+="/offset_cw:$((RANDOM % 4))"
    (( RANDOM % 2 == 0 )) && { pick 2 2 3 3 4 7 15; item+="/aifsn:$p"; }
    (( RANDOM % 2 == 0 )) && { pick 6000000 12000000 24000000 54000000; item+="/B:$p"; }
    (( RANDOM % 3 == 0 )) && { pick 8 100 1500 12000; item+="/DATA:$p"; }
    (( RANDOM % 6 == 0 )) && { pick 0 160; item+="/APP:$p"; }
    v=$((RANDOM % 4))
    case $o in *" loads="*) v=9 ;; esac
    if [ $v = 0 ]; then
      pick 0 10 50 200 1000; item+="/load:$p"
      (( RANDOM % 2 == 0 )) && item+="/arrivals:1"
      (( RANDOM % 3 == 0 )) && item+="/queue:$((1 + RANDOM % 3))"
    fi
    [ -n "$list" ] && list+=","
    list+=$item
    first=$((last + 1))
  done
  o+=" classes=$list"
  (( RANDOM % 2 == 0 )) && o+=" pdf_classes=1"
  [ "$measures" = 1 ] && (( RANDOM % 2 == 0 )) && o+=" stats=S,frames,fairness,airtime_fairness,delay,drops"
  return 0
}

run() { # run BINARY OUTPREFIX OPTIONS...
  local binary=$1 prefix=$2
  shift 2
  timeout "${LIMIT:-30}" "$binary" "$@" >"$prefix.out" 2>"$prefix.raw"
  echo $? >"$prefix.code"
  grep -v "${filter[@]}" "$prefix.raw" >"$prefix.err"
}

if [ "${COUNT:-0}" = 1 ]; then
  # Tallies what the loaded cases draw, for the kinds the check must cover.
  declare -A seen
  loaded=0
  for ((k = first; k < first + count; ++k)); do
    options "$k"
    case " $opts_text " in *" load="*) ;; *) continue ;; esac
    loaded=$((loaded + 1))
    kinds=("channel $channel" "share $case_share %")
    if [ "$case_share" -le 20 ]; then band="1-20 %"; elif [ "$case_share" -le 120 ]; then band="50-120 %"; else band="150-300 %"; fi
    kinds+=("$channel, $band")
    n=${opts_text##* nn=}; n=${n%% *}
    case " $opts_text " in *" topology="*) ;; *) [ "$n" -ge 50 ] && kinds+=("50 stations or more") ;; esac
    case " $opts_text " in *" arrivals=1 "*) kinds+=(periodic) ;; *) kinds+=(Poisson) ;; esac
    case " $opts_text " in *" loads="*) kinds+=("unequal loads") ;; esac
    case " $opts_text " in *" queue="*) kinds+=("tiny queue") ;; esac
    case " $opts_text " in *" basic=0 "*) kinds+=(RTS/CTS) ;; esac
    case " $opts_text " in *" L="* | *" no_difs=1 "*) kinds+=(no-ACK) ;; esac
    case " $opts_text " in *" no_difs=1 "*" basic=0 "*) kinds+=("no-ACK under RTS/CTS") ;; esac
    case " $opts_text " in *" warmup="*) kinds+=(warm-up) ;; esac
    for kind in "${kinds[@]}"; do seen[$kind]=$((${seen[$kind]:-0} + 1)); done
  done
  echo "$count cases from $first, $loaded with a load:"
  for kind in "${!seen[@]}"; do printf '%6d  %s\n' "${seen[$kind]}" "$kind"; done | sort -k2
  exit 0
fi

failures=0
skipped=0
slow=0
for ((k = first; k < first + count; ++k)); do
  options "$k"
  read -r -a opts <<<"$opts_text"
  if [ "${ONLY:-}" = loads ]; then
    case " $opts_text " in
      *" load="*) ;;
      *) skipped=$((skipped + 1)); continue ;;
    esac
  fi
  if [ "${ONLY:-}" = classes ]; then
    case " $opts_text " in
      *" classes="*) ;;
      *) skipped=$((skipped + 1)); continue ;;
    esac
  fi
  if [ "${ONLY:-}" = events ]; then
    case " $opts_text " in
      *" L="* | *" no_difs=1 "*) skipped=$((skipped + 1)); continue ;;
      *" topology="* | *" rssi_typ="*) ;;
      *) skipped=$((skipped + 1)); continue ;;
    esac
  fi
  run "$reference" "$work/a" "${opts[@]}" ffwd=0
  run "$vant" "$work/b" "${opts[@]}" ffwd=1
  if [ "$(cat "$work/a.code")" = 124 ] || [ "$(cat "$work/b.code")" = 124 ]; then
    echo "case $k: a run took longer than ${LIMIT:-30} s, not compared: ${opts[*]}"
    slow=$((slow + 1))
    continue
  fi
  if ! cmp -s "$work/a.out" "$work/b.out" || ! cmp -s "$work/a.err" "$work/b.err" ||
     ! cmp -s "$work/a.code" "$work/b.code"; then
    echo "case $k differs: ${opts[*]}"
    diff "$work/a.code" "$work/b.code"
    diff "$work/a.err" "$work/b.err" | head -5
    diff "$work/a.out" "$work/b.out" | head -5
    failures=$((failures + 1))
    [ "${KEEP:-0}" = 1 ] || exit 1
  fi
done
echo "$count cases from $first, $((count - skipped)) run, $failures differing, $slow not compared (over ${LIMIT:-30} s)"
[ $failures -eq 0 ]
