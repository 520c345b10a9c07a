#!/usr/bin/env python3
"""Tables of the README's "Against ns-3" from the data files of run-ns3.sh and
run-vant.sh: the mean over the seeds of each point, with its 95 % interval (Student's
t over the seeds), ns-3 beside Vant without the timing options and, where its files
exist, Vant with them (TAG "-timed") and with them and at_once=1 (TAG "-at-once").

Usage: tools/peers/compare.py [sat|rts|load] [DIR] [PERCENTS]
  DIR default docs/data; PERCENTS (load only, e.g. 50,90,110) keeps those loads.
  With MODEL=build/vant-model in the environment, the saturated tables gain the
  model's prediction without and with the timing options (OPTS, default the
  README's recommended set).
"""

import csv
import math
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIO = os.path.join(HERE, "scenario.opts")
RECOMMENDED = "timing=exact ack_timeout=1 control_rate=6000000"

# Student's t, two-sided 95 %, by degrees of freedom.
T95 = {1: 12.706, 2: 4.303, 3: 3.182, 4: 2.776, 5: 2.571, 6: 2.447, 7: 2.365, 8: 2.306}
PAYLOAD_BITS = 12000  # DATA=12000: the 1500-byte payload of the 1534-byte frame


def read(path):
    """Rows of a data file grouped by (rate, n, load), or None without the file."""
    if not os.path.exists(path):
        return None
    groups = {}
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            key = (int(row["rate"]), int(row["n"]), float(row["load"]))
            groups.setdefault(key, []).append(row)
    return groups


def mean_ci(values):
    m = statistics.fmean(values)
    if len(values) < 2:
        return m, 0.0
    return m, T95.get(len(values) - 1, 1.96) * statistics.stdev(values) / math.sqrt(len(values))


def ns3_measures(rows):
    return {
        "mbps": [float(r["fps"]) * PAYLOAD_BITS / 1e6 for r in rows],
        "p": [float(r["p"]) for r in rows],
        "sojourn": [float(r["sojourn"]) for r in rows],
        "carried": [float(r["frames"]) / float(r["offered"]) for r in rows],
    }


def vant_measures(rows):
    return {
        "mbps": [float(r["pktps"]) * PAYLOAD_BITS / 1e6 for r in rows],
        "p": [float(r["Pc_node"]) for r in rows],
        "sojourn": [float(r["sojourn"]) for r in rows],
        "carried": [float(r["frames"]) / float(r["offered"]) if float(r["offered"]) > 0 else 1.0
                    for r in rows],
    }


def model_mbps(binary, rate, n, rts, opts):
    """vant-model's throughput, Mbit/s, for the scenario at `rate` and `n` stations."""
    args = [binary, "optfile=" + SCENARIO, "nn=%d" % n, "B=%d" % (rate * 1000000),
            "basic=%d" % (0 if rts else 1), "stats=T", "debug=0"] + opts.split()
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    return float(out.strip()) / 1e6


def cell(values, fmt, ref=None):
    m, ci = mean_ci(values)
    text = (fmt % m) + " ± " + ("%.2g" % ci)
    if ref is not None and ref != 0:
        text += " (%+.1f %%)" % (100.0 * (m / ref - 1.0))
    return text


def table(kind, directory, percents=None):
    name = {"sat": "saturated", "rts": "rts", "load": "load"}[kind]
    ns3 = read(os.path.join(directory, "ns3-%s.csv" % name))
    plain = read(os.path.join(directory, "vant-%s.csv" % name))
    timed = read(os.path.join(directory, "vant-%s-timed.csv" % name))
    at_once = read(os.path.join(directory, "vant-%s-at-once.csv" % name))
    if ns3 is None or plain is None:
        sys.exit("Error: no ns3-%s.csv or vant-%s.csv in %s" % (name, name, directory))
    sides = [("Vant", plain)] + ([("Vant, options", timed)] if timed else [])
    sides += [("Vant, options + at_once=1", at_once)] if at_once else []
    model = os.environ.get("MODEL")
    model_opts = ["", os.environ.get("OPTS", RECOMMENDED)] if model else []
    if kind in ("sat", "rts"):
        head = ["Mbit/s", "stations", "ns-3"] + [s for s, _ in sides]
        head += ["vant-model", "vant-model, options"][:len(model_opts)]
        print("| " + " | ".join(head) + " |")
        print("|" + "---|" * len(head))
        for key in sorted(ns3):
            rate, n, _ = key
            ref = ns3_measures(ns3[key])
            line = [str(rate), str(n), cell(ref["mbps"], "%.3f")]
            ref_mean = statistics.fmean(ref["mbps"])
            for _, side in sides:
                other = [k for k in side if k[:2] == (rate, n)]
                line.append(cell(vant_measures(side[other[0]])["mbps"], "%.3f", ref_mean)
                            if other else "")
            for opts in model_opts:
                m = model_mbps(model, rate, n, kind == "rts", opts)
                line.append("%.3f (%+.1f %%)" % (m, 100.0 * (m / ref_mean - 1.0)))
            print("| " + " | ".join(line) + " |")
        return
    # Below saturation, one row per point: the load as a share of ns-3's
    # saturated rate, then each measure for ns-3 (with its interval) and for
    # each Vant side (its deviation from ns-3's mean).
    sat = read(os.path.join(directory, "ns3-saturated.csv"))
    measures = (("sojourn", 1e3, "%.4g", "sojourn ms"), ("p", 1.0, "%.4f", "p"),
                ("carried", 1.0, "%.4f", "carried"))
    head = ["Mbit/s", "stations", "load %"]
    for _, _, _, label in measures:
        short = {"Vant": "Vant", "Vant, options": "opts", "Vant, options + at_once=1": "opts+at_once"}
        head += [label + ", ns-3"] + [label + ", " + short[side] for side, _ in sides]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for key in sorted(ns3):
        rate, n, load = key
        sat_rows = [r for k, rows in sat.items() if k[:2] == (rate, n) for r in rows]
        share = 100.0 * load * n / statistics.fmean(float(r["fps"]) for r in sat_rows)
        if percents is not None and round(share) not in percents:
            continue
        ref = ns3_measures(ns3[key])
        line = [str(rate), str(n), "%.0f" % share]
        for measure, scale, fmt, _ in measures:
            ref_mean = statistics.fmean(ref[measure])
            line.append(cell([v * scale for v in ref[measure]], fmt))
            for _, side in sides:
                if key not in side:
                    line.append("")
                    continue
                m = statistics.fmean(vant_measures(side[key])[measure])
                line.append(("%+.1f %%" % (100.0 * (m / ref_mean - 1.0))) if ref_mean else "")
        print("| " + " | ".join(line) + " |")


def main():
    kind = sys.argv[1] if len(sys.argv) > 1 else "sat"
    directory = sys.argv[2] if len(sys.argv) > 2 else "docs/data"
    if kind not in ("sat", "rts", "load"):
        sys.exit("Error: unknown table '%s'; usage: compare.py [sat|rts|load] [DIR] [PERCENTS]"
                 % kind)
    try:
        percents = {int(p) for p in sys.argv[3].split(",")} if len(sys.argv) > 3 else None
    except ValueError:
        sys.exit("Error: PERCENTS must be whole numbers separated by commas, got '%s'"
                 % sys.argv[3])
    table(kind, directory, percents)


if __name__ == "__main__":
    main()
