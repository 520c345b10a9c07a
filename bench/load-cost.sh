#!/bin/bash
# What a run with a load costs against the saturated run of the same
# stations and simulated time. Three tables:
#
#  1. ideal channel, at each rate and station count: the saturated run's
#     seconds, then each loaded run as a multiple of them. A load is a share
#     of the saturated per-station rate, read from the saturated run's own
#     report (`pktps_node`, seed 1), and every station gets it (`load=`).
#     Cells above 3x are flagged, and above 2x beyond 150 % (shares over 150).
#  2. fading (Rayleigh) and a hidden-node topology at 20 stations: the
#     speed-up of ffwd=1 over the slot-by-slot loop (ffwd=0), saturated and
#     at the same shares; a loaded cell below the saturated one is flagged.
#  3. memory: the peak resident set of the 10,000-station run at 300 % with
#     the default queue, against the reserved queues (8 bytes x queue x
#     loaded stations) + 50 MB.
#
# Each figure is the least wall time of RUNS runs of the whole process (fork
# to reaped exit, debug=0, seed=1; short runs are repeated more, up to 40
# times, until they fill about a quarter of a second) minus the least of the
# same options with a time limit of one slot (time=1e-9), which takes off
# starting the process, reading the options and building the network.
# A difference below 0.1 ms counts as 0.1 ms, and a multiple made from one is
# marked: <= (the loaded or slot-loop figure is at it), >= (the saturated or
# fast figure is), ~ (both are).
#
#   bench/load-cost.sh [--quick] [--runs N] [--sizes 20,1000,10000]
#                      [--rates 6,54] [--shares 10,50,90,150,300]
#                      [--scale F] [--tables ideal,channels,memory]
#                      [--seconds] [OPTION=VALUE ...]
#
# --quick is --runs 2 --scale 0.1 (about a minute); --scale multiplies every
# simulated time (1: 400 s at 20 stations, 200 s at 1,000, 20 s at 10,000
# with cw_min=16384 stage_max=2, 20 s under fading or the topology);
# --seconds also prints the seconds behind the multiples. Trailing
# OPTION=VALUE pairs go to every run (where the script sets the same option,
# its value counts). VANT=path (default build/vant).
# Times never fail anything: the exit code is 0 unless a run fails.
set -eu
cd "$(dirname "$0")/.."
VANT=${VANT:-build/vant} exec python3 - "$@" <<'PYTHON'
import argparse, os, subprocess, sys, time

class Parser(argparse.ArgumentParser):
    def error(self, message):  # one line, as every tool of the project answers
        sys.stderr.write("Error: %s (bench/load-cost.sh -h lists the options)\n" % message)
        sys.exit(2)


parser = Parser(prog="bench/load-cost.sh")
parser.add_argument("--quick", action="store_true")
parser.add_argument("--runs", type=int)
parser.add_argument("--sizes", default="20,1000,10000")
parser.add_argument("--rates", default="6,54")
parser.add_argument("--shares", default="10,50,90,150,300")
parser.add_argument("--scale", type=float)
parser.add_argument("--tables", default="ideal,channels,memory")
parser.add_argument("--seconds", action="store_true")
parser.add_argument("extra", nargs="*")
args = parser.parse_args(sys.argv[1:])
runs = args.runs or (2 if args.quick else 3)
scale = args.scale or (0.1 if args.quick else 1.0)
sizes = [int(s) for s in args.sizes.split(",") if s]
rates = [int(r) for r in args.rates.split(",") if r]
shares = [float(s) for s in args.shares.split(",") if s]
tables = set(args.tables.split(","))
vant = os.environ["VANT"]
if not os.access(vant, os.X_OK):
    sys.exit("Error: no program at %s (build it, or give VANT=path)" % vant)
QUEUE = 500  # the default queue, which the memory line assumes

# The ideal rows: stations, simulated seconds, options of the row.
IDEAL = {20: (400, ""), 1000: (200, ""), 10000: (20, "cw_min=16384 stage_max=2")}
# The second table's channels at 20 stations: Rayleigh fading, and a core of
# 16 that hear each other with two pairs that each hear one half of it and
# not the other pair.
HIDDEN = "topology=0:1:2:3:4:5:6:7:8:9:10:11:12:13:14:15,16:17:0:1:2:3:4:5:6:7," \
    "18:19:8:9:10:11:12:13:14:15"
CHANNELS = [("Rayleigh fading", "nn=20 rssi_typ=2 rssi_avg=-75"), ("hidden nodes", HIDDEN)]


def run(options):
    """Wall seconds and standard output of one run."""
    argv = [vant] + options.split() + args.extra + ["seed=1", "debug=0"]
    start = time.perf_counter()
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("Error: %s failed (%d): %s" % (" ".join(argv), done.returncode,
                                                done.stderr.decode().strip()))
    return wall, done.stdout.decode()


def least_wall(options):
    """The least wall time of RUNS runs, or of more for a short run: as many
    as fill about a quarter of a second, up to 40, since the minimum of
    many settles where a few would carry the machine's noise."""
    first = run(options)[0]
    count = max(runs, min(40, int(0.25 / max(first, 1e-4))))
    return min([first] + [run(options)[0] for _ in range(count - 1)])


class Loop:
    """Loop seconds of an option set: its least wall time less that of the
    same run with a time limit of one slot, at least RESOLUTION."""
    RESOLUTION = 1e-4

    def __init__(self, options):
        full = least_wall(options)
        tiny = least_wall("time=1e-9 " + options)  # of two values the first counts
        self.clamped = full - tiny < Loop.RESOLUTION
        self.seconds = max(full - tiny, Loop.RESOLUTION)


def ratio_text(a, b):
    """a / b as a multiple, marked when either is at the resolution: <= or
    >= the figure, ~ when both are."""
    mark = {(True, True): "~", (True, False): "≤", (False, True): "≥"}.get(
        (a.clamped, b.clamped), "")
    return mark + times(a.seconds / b.seconds)


def peak_kib(options):
    """Peak resident set of one run (KiB), from the kernel's account of it."""
    argv = [vant] + options.split() + args.extra + ["seed=1", "debug=0"]
    pid = os.fork()
    if pid == 0:
        null = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(null, fd)
        try:
            os.execv(vant, argv)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        sys.exit("Error: %s failed" % " ".join(argv))
    return usage.ru_maxrss


def station_rate(options):
    """The saturated per-station rate (frames/s) of the run's own report."""
    argv = [vant] + options.split() + args.extra + ["seed=1", "debug=1"]
    lines = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, check=True,
                           text=True).stdout.splitlines()
    header = [h.strip() for h in lines[-2].split(",")]
    return float(lines[-1].split(",")[header.index("pktps_node")])


def times(x):
    if x < 10:
        return "%.1f×" % x
    return "{:,.0f}×".format(x)


def limit(share):
    return 2.0 if share > 150 else 3.0


def share_text(share):
    return "%g %%" % share


def seconds_text(loop):
    return ("≤" if loop.clamped else "") + "%.3g s" % loop.seconds


def ideal_table():
    print("Ideal channel, debug=0, least of %d runs or more less a one-slot run; a load is a share of "
          "the saturated per-station rate (pktps_node of the saturated run); bold: above 3×, "
          "or above 2× beyond 150 %%." % runs)
    print()
    print("| rate | stations, simulated time | saturated run | "
          + " | ".join(share_text(s) for s in shares) + " |")
    print("|---|---|---:|" + "---:|" * len(shares))
    detail = []
    for rate in rates:
        for nn in sizes:
            seconds, extra = IDEAL.get(nn, (20, ""))
            t = seconds * scale
            options = "nn=%d B=%d time=%g %s" % (nn, rate * 1000000, t, extra)
            per_station = station_rate(options)
            saturated = Loop(options)
            cells, row = [], [saturated]
            for share in shares:
                loaded = Loop(options + " load=%.6g" % (per_station * share / 100))
                row.append(loaded)
                text = ratio_text(loaded, saturated)
                cells.append("**%s**" % text if loaded.seconds / saturated.seconds > limit(share)
                             else text)
            label = "{:,}, {:g} s".format(nn, t) + (" (`%s`)" % extra if extra else "")
            print("| %d Mbit/s | %s | %s | %s |" % (rate, label, seconds_text(saturated),
                                                   " | ".join(cells)), flush=True)
            detail.append((rate, label, per_station, row))
    if args.seconds:
        print()
        print("| rate | stations, simulated time | frames/s per station saturated | "
              "saturated s | " + " | ".join(share_text(s) + " s" for s in shares) + " |")
        print("|---|---|---:|---:|" + "---:|" * len(shares))
        for rate, label, per_station, row in detail:
            print("| %d Mbit/s | %s | %.4g | %s |" % (
                rate, label, per_station, " | ".join(seconds_text(s) for s in row)))
    print()


def channels_table():
    print("Fading and a topology, 20 stations: speed-up of ffwd=1 over ffwd=0 (the slot "
          "loop's seconds over the engine's), least of %d runs or more less a one-slot run; bold: a "
          "loaded run below the saturated run's speed-up." % runs)
    print()
    print("| channel | rate, simulated time | saturated | "
          + " | ".join(share_text(s) for s in shares) + " |")
    print("|---|---|---:|" + "---:|" * len(shares))
    for name, channel in CHANNELS:
        for rate in rates:
            t = 20 * scale
            options = "%s B=%d time=%g" % (channel, rate * 1000000, t)
            per_station = station_rate(options)
            loads = [""] + [" load=%.6g" % (per_station * s / 100) for s in shares]
            pairs = [(Loop(options + l + " ffwd=0"), Loop(options + l + " ffwd=1"))
                     for l in loads]
            gain = [slow.seconds / fast.seconds for slow, fast in pairs]
            texts = [ratio_text(slow, fast) for slow, fast in pairs]
            cells = [("**%s**" % text if g < gain[0] else text)
                     for g, text in zip(gain[1:], texts[1:])]
            print("| %s | %d Mbit/s, %g s | %s | %s |" % (name, rate, t, texts[0],
                                                         " | ".join(cells)), flush=True)
    print()


def memory_line():
    t = 20 * scale
    share = max(shares + [300.0])
    for rate in rates:
        options = "nn=10000 B=%d time=%g cw_min=16384 stage_max=2" % (rate * 1000000, t)
        per_station = station_rate(options)
        saturated = peak_kib(options) * 1024 / 1e6
        loaded = peak_kib(options + " load=%.6g" % (per_station * share / 100)) * 1024 / 1e6
        reserved = 8 * QUEUE * 10000 / 1e6
        bound = reserved + 50
        print("Memory, 10,000 stations at %d Mbit/s, %g s, %g %% with queue=%d: peak RSS %.1f MB "
              "(saturated %.1f MB) against the reserved queues %.0f MB + 50 MB = %.0f MB: %s"
              % (rate, t, share, QUEUE, loaded, saturated, reserved, bound,
                 "within" if loaded <= bound else "ABOVE"), flush=True)
    print()


print("vant: %s; %s" % (vant, " ".join(args.extra) or "no extra options"))
print()
if "ideal" in tables:
    ideal_table()
if "channels" in tables:
    channels_table()
if "memory" in tables:
    memory_line()
PYTHON
