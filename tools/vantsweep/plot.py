"""`plot`: a figure for a paper. The simulation is drawn as markers with
their confidence intervals, the model as a line under them; legends, axes
and a caption line speak in words and units, not option names. `--ccdf`
draws a stored distribution instead."""

import io
import os
import sys

from .aggregate import MODEL_OF, aggregate_frame, ci_name, warn_model_gaps
from .errors import SweepError, require
from .program import find_program
from .report import DISTRIBUTION_NAMES, DISTRIBUTIONS, label
from .results import load
from .store import write_output

# Parameter -> (what it is, unit), for axes and the caption.
PARAMETERS = {
    "nn": ("number of stations", ""), "cw_min": ("minimum contention window", "slots"),
    "stage_max": ("maximum backoff stage", ""), "retry_limit": ("retry limit", ""),
    "B": ("PHY data rate", "bit/s"), "DATA": ("payload", "bits"),
    "APP": ("application header", "bits"),
    "L": ("contended transmission: the data frame, or the RTS and a SIFS under RTS/CTS", "slots"),
    "time": ("simulated time per run", "s"), "steps": ("slots per run", ""),
    "frames": ("frames per run", ""), "offset_cw": ("backoff offset", ""),
    "basic": ("access", ""), "slot": ("slot", "s"), "sifs": ("SIFS", "s"),
    "difs": ("DIFS", "s"), "rssi_typ": ("fading", ""), "topology": ("topology", ""),
    "load": ("offered load per station", "frames/s"), "queue": ("queue", "frames"),
    "arrivals": ("arrivals", ""),
}
# Values that read better as words.
VALUE_NAMES = {"basic": {"0": "RTS/CTS", "1": "basic access"},
               "rssi_typ": {"0": "no fading", "1": "uniform fading", "2": "Rayleigh fading"}}
CAPTION = ["B", "DATA", "APP", "basic", "cw_min", "stage_max", "retry_limit", "offset_cw",
           "ath_real", "rssi_typ", "topology", "time", "steps", "frames", "runs"]


def parameter_label(name):
    what, unit = PARAMETERS.get(name, (name, ""))
    return "%s (%s)" % (what, unit) if unit else what


def value_label(name, value, names):
    """basic=0 -> 'RTS/CTS', B=6000000 -> '6 Mbit/s'; --label wins."""
    text = names.get(name, {}).get(value)
    if text is not None:
        return text
    if name == "B":
        try:
            return "%g Mbit/s" % (float(value) / 1e6)
        except ValueError:
            pass
    unit = PARAMETERS.get(name, ("", ""))[1]
    return "%s = %s%s" % (name, value, " " + unit if unit else "")


def value_names(labels):
    names = {k: dict(v) for k, v in VALUE_NAMES.items()}
    for item in labels:
        name, equals, rest = item.partition("=")
        value, colon, text = rest.partition(":")
        if not equals or not colon or not name:
            raise SweepError("--label %s: want NAME=VALUE:TEXT, e.g. basic=0:RTS/CTS" % item)
        names.setdefault(name, {})[value] = text
    return names


def caption(fixed, skip, names, runs):
    # Options at 0 or empty say "none" (no retry limit, no topology), but
    # the access mode and the backoff offset matter either way.
    parts = [value_label(n, fixed[n], names) for n in CAPTION if n in fixed and n not in skip
             and (fixed[n] not in ("", "0") or n in ("basic", "offset_cw"))]
    if runs:
        parts.append("%s runs per point" % runs)
    return ", ".join(dict.fromkeys(parts))


def pyplot():
    matplotlib = require("matplotlib")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


def save(figure, output):
    if os.path.isdir(output):
        raise SweepError("cannot write to %s: it is a directory" % output)
    kind = os.path.splitext(output)[1].lstrip(".").lower() or "png"
    buffer = io.BytesIO()
    try:
        figure.savefig(buffer, format=kind)
    except ValueError:
        raise SweepError("cannot draw a .%s file: name a .png, .pdf or .svg file" % kind)
    write_output(output, buffer.getvalue())
    sys.stderr.write("vant-sweep: wrote %s\n" % output)


def filtered(frame, where):
    for condition in where:
        name, _, value = condition.partition("=")
        if name not in frame:
            raise SweepError("--where: no parameter '%s'" % name)
        frame = frame[frame[name] == value]
    return frame


def read_table(args):
    """-> (aggregate table as text, parameters fixed over it, model gaps)."""
    pd = require("pandas")
    if args.input:
        try:
            frame = pd.read_csv(args.input, dtype=str, keep_default_na=False)
        except (OSError, ValueError) as error:
            raise SweepError("cannot read %s: %s" % (args.input, error))
        return frame, {}, None
    table, _, fixed = aggregate_frame(os.path.abspath(args.out), [args.y], args.model,
                                      find_program(args.vant_model, "vant-model"),
                                      report=False, level=args.ci)
    return table.astype(str), fixed, table.attrs.get("model_skipped")


def parameter_columns(frame):
    columns = list(frame.columns)
    return columns[:columns.index("n")] if "n" in columns else []


def shared_x_fault(group, x, params):
    """Names the parameters in which points at one x differ."""
    for _, at in group.groupby(x):
        if len(at) > 1:
            differ = [p for p in params if p != x and at[p].nunique() > 1]
            listing = ", ".join("%s (%s)" % (p, ", ".join(sorted(at[p].unique())))
                                for p in differ) or "parameters not in the table"
            first = differ[0] if differ else "NAME"
            return ("several points share %s=%s: they differ in %s; fix it with --where "
                    "%s=VALUE or draw one line per value with --lines %s" % (
                        x, at[x].iloc[0], listing, first, first))
    return None


def command_plot(args):
    if not 0 < args.ci < 1:
        raise SweepError("--ci %g: a confidence level lies between 0 and 1, e.g. 0.95" % args.ci)
    names = value_names(args.label)
    if args.ccdf:
        return plot_ccdf(args, names)
    pd = require("pandas")
    frame, fixed, skipped = read_table(args)
    frame = filtered(frame, args.where)
    ci = ci_name(args.y, args.ci)
    for needed in [args.x, args.y + "_mean"] + ([args.lines] if args.lines else []):
        if needed not in frame:
            raise SweepError("no column '%s' to plot" % needed)
    if ci not in frame:
        raise SweepError("no column '%s' in the table: aggregate with --ci %g" % (ci, args.ci))
    params = parameter_columns(frame)
    model_column = "model_" + MODEL_OF[args.y] if args.y in MODEL_OF else None
    has_model = bool(model_column) and model_column in frame
    if args.residual and not model_column:
        raise SweepError("--residual: the model predicts no %s, only %s" % (
            args.y, ", ".join(MODEL_OF)))
    if args.residual and not has_model:
        raise SweepError("--residual needs the model's column %s: aggregate with --model"
                         % model_column)
    groups = list(frame.groupby(args.lines, sort=False)) if args.lines else [("", frame)]
    for _, group in groups:
        fault = shared_x_fault(group, args.x, params)
        if fault:
            raise SweepError(fault)
    plt = pyplot()
    if args.residual:
        figure, (axes, below) = plt.subplots(2, 1, figsize=(7, 6.2), sharex=True,
                                             gridspec_kw={"height_ratios": [3, 1]})
    else:
        figure, axes = plt.subplots(figsize=(7, 4.8))
        below = None
    bars = dict(fmt="o", markersize=5, capsize=5, capthick=1.3, elinewidth=1.3, zorder=3)
    without_model = 0
    for index, (value, group) in enumerate(groups):
        x = pd.to_numeric(group[args.x], errors="coerce")
        group = group.assign(_x=x).sort_values("_x")
        y = pd.to_numeric(group[args.y + "_mean"], errors="coerce")
        error = pd.to_numeric(group[ci], errors="coerce").fillna(0.0)
        color = "C%d" % (index % 10)
        text = value_label(args.lines, value if isinstance(value, str) else value[0],
                           names) if args.lines else label(args.y)
        if has_model:
            predicted = pd.to_numeric(group[model_column], errors="coerce")
            without_model += int(predicted.isna().sum())
            axes.plot(group["_x"], predicted, color=color, linestyle="--", linewidth=1.4,
                      zorder=2)
            if below is not None:
                below.errorbar(group["_x"], y - predicted, yerr=error, color=color, **bars)
        axes.errorbar(group["_x"], y, yerr=error, color=color, label=text,
                      linestyle="none" if has_model else ":", linewidth=0.8, **bars)
    handles, texts = axes.get_legend_handles_labels()
    from matplotlib.lines import Line2D
    level = "%g %%" % (args.ci * 100)
    handles.append(Line2D([], [], color="black", marker="o", linestyle="none"))
    texts.append("simulation: mean, %s CI" % level)
    if has_model:
        handles.append(Line2D([], [], color="black", linestyle="--"))
        # With a load vant-model is the load model (README, "The load model").
        loaded = ("model_rho" in frame and
                  pd.to_numeric(frame["model_rho"], errors="coerce").notna().any())
        texts.append("load model" if loaded else "Bianchi model")
        if skipped:
            warn_model_gaps(skipped)
        elif without_model:
            sys.stderr.write("Warning: no model line at %d points: the model does not apply "
                             "to them (fading or a topology)\n" % without_model)
    axes.legend(handles, texts, fontsize="small")
    axes.set_ylabel(args.ylabel or label(args.y))
    if args.logy:
        axes.set_yscale("log")
    elif args.ymin != "auto":
        try:
            bottom = float(args.ymin)
        except ValueError:
            raise SweepError("--ymin wants a number or 'auto', not '%s'" % args.ymin)
        low, high = axes.get_ylim()
        axes.set_ylim(bottom=min(bottom, low), top=max(high, bottom + 1e-12))
    if args.logx:
        axes.set_xscale("log")
    if args.title:
        axes.set_title(args.title)
    axes.grid(True, alpha=0.3)
    bottom_axes = below if below is not None else axes
    if below is not None:
        below.axhline(0, color="black", linewidth=0.8)
        below.set_ylabel("simulation − model")
        below.grid(True, alpha=0.3)
    bottom_axes.set_xlabel(args.xlabel or parameter_label(args.x))
    fixed = dict(fixed)
    fixed.update((p, frame[p].iloc[0]) for p in params if len(frame) and frame[p].nunique() == 1)
    runs = frame["n"].iloc[0] if "n" in frame and len(frame) and frame["n"].nunique() == 1 \
        else ""
    text = caption(fixed, {args.x, args.lines}, names, runs)
    figure.tight_layout(rect=(0, 0.05 if text else 0, 1, 1))
    if text:
        figure.text(0.5, 0.012, text, ha="center", va="bottom", fontsize="small", wrap=True)
    save(figure, args.output)
    return 0


def plot_ccdf(args, names):
    """P(value ≥ x) over the pooled bins of each point's runs."""
    if args.ccdf not in DISTRIBUTIONS:
        raise SweepError("--ccdf %s: the runs can keep %s" % (
            args.ccdf, DISTRIBUTION_NAMES))
    if args.input:
        raise SweepError("--ccdf reads the runs of --out, not an aggregate table")
    records = [r for r in load(os.path.abspath(args.out), allow_mixed=False, say=False)
               if all(r["params"].get(n) == v for n, v in
                      (w.partition("=")[::2] for w in args.where))]
    having = [r for r in records if args.ccdf in r.get("distributions", {})]
    if not having:
        raise SweepError("no run in %s kept the %s distribution: run the sweep with "
                         "--distribution %s" % (args.out, args.ccdf, args.ccdf))
    points = {}
    for record in having:
        points.setdefault(record["key"], []).append(record)
    varying = [n for n in having[0]["params"]
               if len({r["params"].get(n) for r in having}) > 1]
    plt = pyplot()
    figure, axes = plt.subplots(figsize=(7, 4.8))
    for index, (key, runs) in enumerate(sorted(points.items())):
        counts = {}
        for run in runs:
            for row in run["distributions"][args.ccdf]["rows"]:
                counts[int(float(row[0]))] = counts.get(int(float(row[0])), 0) + float(row[1])
        total = sum(counts.values())
        if not total:
            continue
        slot = float(runs[0]["params"].get("slot", "9e-06"))
        xs, ys, seen = [], [], 0.0
        for start in sorted(counts):
            xs.append(start * slot)
            ys.append((total - seen) / total)
            seen += counts[start]
        params = runs[0]["params"]
        text = ", ".join(value_label(n, params[n], names) for n in varying) or "all runs"
        axes.step(xs, ys, where="post", color="C%d" % (index % 10),
                  label="%s (%d runs)" % (text, len(runs)))
    axes.set_yscale("log")
    if args.logx:
        axes.set_xscale("log")
    what = {"delay": "MAC service time", "idle": "idle run", "sojourn": "sojourn time"}[args.ccdf]
    axes.set_xlabel(args.xlabel or "%s x (s)" % what)
    axes.set_ylabel(args.ylabel or "P(%s ≥ x)" % what)
    if args.title:
        axes.set_title(args.title)
    axes.grid(True, alpha=0.3, which="both")
    axes.legend(fontsize="small")
    fixed = {n: v for n, v in having[0]["params"].items() if n not in varying}
    text = caption(fixed, set(), names, "")
    figure.tight_layout(rect=(0, 0.05 if text else 0, 1, 1))
    if text:
        figure.text(0.5, 0.012, text, ha="center", va="bottom", fontsize="small")
    save(figure, args.output)
    return 0
