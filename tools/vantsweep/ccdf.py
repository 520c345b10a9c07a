"""`plot --ccdf`: P(value ≥ x) of a stored distribution, one series per
point, its runs pooled. The program bins by slot up to 1024 slots and in
bins of 1024 slots beyond: the fine part is drawn as the step it is, the
coarse part as points at the bin edges, the only places where it is known,
joined by a faint line."""

import os

from .aggregate import plan_defaults, set_parameters
from .errors import SweepError
from .intervals import FINE_SLOTS
from .plot import (caption, log_ticks, pyplot, save, series_colours, value_label)
from .report import DISTRIBUTION_NAMES, DISTRIBUTIONS
from .results import load
from .where import select_records, sort_key

WHAT = {"delay": "MAC service time", "idle": "idle run", "sojourn": "sojourn time"}


def pooled_ccdf(runs, name):
    """[(first slot of a bin, P(value >= it))] over the pooled runs."""
    counts = {}
    for run in runs:
        for row in run["distributions"][name]["rows"]:
            start = int(float(row[0]))
            counts[start] = counts.get(start, 0) + float(row[1])
    total = sum(counts.values())
    points, seen = [], 0.0
    for start in sorted(counts):
        points.append((start, (total - seen) / total if total else 0.0))
        seen += counts[start]
    return points


def draw(axes, points, slot, colour, style, text):
    fine = [(s * slot, p) for s, p in points if s <= FINE_SLOTS]
    coarse = [(s * slot, p) for s, p in points if s > FINE_SLOTS]
    if fine:
        # P(X >= x) of a whole number of slots: constant on (s_i-1, s_i].
        axes.step([x for x, _ in fine], [p for _, p in fine], where="pre", color=colour,
                  linestyle=style, label=text)
    if coarse:
        if fine:
            coarse.insert(0, fine[-1])
        axes.plot([x for x, _ in coarse], [p for _, p in coarse], color=colour,
                  linestyle=":", linewidth=0.8, marker="o", markersize=3,
                  label=None if fine else text)


def plot_ccdf(args, names):
    """P(value ≥ x) over the pooled bins of each point's runs."""
    if args.ccdf not in DISTRIBUTIONS:
        raise SweepError("--ccdf %s: the runs can keep %s" % (args.ccdf, DISTRIBUTION_NAMES))
    if args.input:
        raise SweepError("--ccdf reads the runs of --out, not an aggregate table")
    out = os.path.abspath(args.out)
    records = select_records(load(out, allow_mixed=False, say=False), args.where)
    having = [r for r in records if args.ccdf in r.get("distributions", {})]
    if not having:
        kept = sorted({d for r in records for d in r.get("distributions", {})})
        raise SweepError("no run in %s%s kept the %s distribution (%s): run the sweep with "
                         "--distribution %s" % (
                             args.out, " that --where keeps" if args.where else "", args.ccdf,
                             "they kept " + ", ".join(kept) if kept else "they kept none",
                             args.ccdf))
    points = {}
    for record in having:
        points.setdefault(record["key"], []).append(record)
    varying = [n for n in having[0]["params"]
               if len({r["params"].get(n) for r in having}) > 1]
    if "rho" in varying:  # the load follows from it
        varying = [n for n in varying if n != "load"]
    order = sorted(points.values(), key=lambda runs: tuple(
        sort_key(runs[0]["params"].get(n, "")) for n in varying))
    numeric = len(varying) == 1 and all(
        sort_key(runs[0]["params"].get(varying[0], ""))[0] == 0 for runs in order)
    plt = pyplot()
    figure, axes = plt.subplots(figsize=(7, 4.8))
    for runs, (colour, style) in zip(order, series_colours(len(order), numeric)):
        params = runs[0]["params"]
        text = ", ".join(value_label(n, params[n], names) for n in varying) or "all runs"
        slot = float(params.get("slot", "9e-06"))
        draw(axes, pooled_ccdf(runs, args.ccdf), slot, colour, style,
             "%s (%d runs)" % (text, len(runs)))
    if args.logy:
        log_ticks(axes, "y")
    if args.logx:
        log_ticks(axes, "x")
    what = WHAT[args.ccdf]
    axes.set_xlabel(args.xlabel or "%s x (s)" % what)
    axes.set_ylabel(args.ylabel or "P(%s ≥ x)" % what)
    if args.title:
        axes.set_title(args.title)
    axes.grid(True, alpha=0.3, which="both")
    axes.legend(fontsize="small", title=None)
    swept = list(dict.fromkeys(n for r in having for n in r.get("swept", [])))
    fixed_swept = [n for n in swept if n not in varying and n in having[0]["params"]]
    shown = varying + fixed_swept
    names_fixed = fixed_swept + set_parameters(having, {}, plan_defaults(out), shown)
    fixed = {n: having[0]["params"][n] for n in names_fixed}
    coarse = any(s > FINE_SLOTS for runs in order for s, _ in pooled_ccdf(runs, args.ccdf))
    text = caption(fixed, set(), names, "", "beyond %d slots, points at the edges of bins of "
                   "%d slots" % (FINE_SLOTS, FINE_SLOTS) if coarse else "")
    figure.tight_layout(rect=(0, 0.05 if text else 0, 1, 1))
    if text:
        figure.text(0.5, 0.012, text, ha="center", va="bottom", fontsize="small", wrap=True)
    save(figure, args.output)
    return 0
