"""`plot`: a figure for a paper. The simulation is drawn as markers with
their confidence intervals, the model as a line under them; legends, axes
and a caption line speak in words and units, not option names. `--ccdf`
draws a stored distribution instead."""

import difflib
import io
import os
import sys

from .aggregate import (DERIVED, MODEL_OF, POOLED, aggregate_frame, bound_names, ci_name,
                        warn_model_gaps)
from .errors import SweepError, require
from .intervals import METHODS
from .program import find_program
from .report import label
from .store import write_output
from .where import select_rows, sort_key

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
    "arrivals": ("arrivals", ""), "rho": ("offered load / saturation rate", ""),
    "loads": ("per-station loads", ""),
}
# Values that read better as words.
VALUE_NAMES = {"basic": {"0": "RTS/CTS", "1": "basic access"},
               "arrivals": {"0": "Poisson arrivals", "1": "periodic arrivals"},
               "rssi_typ": {"0": "no fading", "1": "uniform fading", "2": "Rayleigh fading"}}


def parameter_label(name):
    what, unit = PARAMETERS.get(name, (name, ""))
    return "%s (%s)" % (what, unit) if unit else what


def value_label(name, value, names):
    """basic=0 -> 'RTS/CTS', B=6000000 -> '6 Mbit/s'; --label wins."""
    text = names.get(name, {}).get(value)
    if text is not None:
        return text
    try:
        if name == "B":
            return "%g Mbit/s" % (float(value) / 1e6)
        if name == "nn":
            return "%g station%s" % (float(value), "" if float(value) == 1 else "s")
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


def caption(fixed, skip, names, runs, interval=""):
    """The parameters fixed over a figure (each as it reads: '6 Mbit/s',
    'RTS/CTS'), the runs per point and the interval's method and level."""
    parts = [value_label(n, v, names) for n, v in fixed.items() if n not in skip and v != ""]
    if runs:
        parts.append("%s runs per point" % runs)
    if interval:
        parts.append(interval)
    return ", ".join(dict.fromkeys(parts))


def interval_text(level, method):
    return "%g %% CI: %s" % (level * 100, METHODS.get(method, method))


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


def read_table(args):
    """-> (aggregate table as text, model gaps), its points picked by --where."""
    pd = require("pandas")
    if args.input:
        try:
            frame = pd.read_csv(args.input, dtype=str, keep_default_na=False)
        except (OSError, ValueError) as error:
            raise SweepError("cannot read %s: %s" % (args.input, error))
        return select_rows(frame, args.where), None
    table, _ = aggregate_frame(os.path.abspath(args.out), [args.y], args.model,
                               find_program(args.vant_model, "vant-model"), report=False,
                               level=args.ci, where=args.where, method=args.ci_method)
    return table.astype(str), table.attrs.get("model_skipped")


def parameter_columns(frame):
    columns = list(frame.columns)
    return columns[:columns.index("n")] if "n" in columns else []


def shared_x_fault(group, x, params, lines):
    """Names the parameters in which points at one x differ."""
    for _, at in group.groupby(x):
        if len(at) > 1:
            differ = [p for p in params if p != x and at[p].nunique() > 1]
            # L differs because B does: name B alone.
            differ = [p for p in differ if not set(DERIVED.get(p, ())) & set(differ)] or differ
            listing = ", ".join("%s (%s)" % (p, ", ".join(sorted(at[p].unique())))
                                for p in differ) or "parameters not in the table"
            first = differ[0] if differ else "NAME"
            hint = ("--lines %s" % ",".join(lines + [first]) if len(lines) < 2 else
                    "--facet %s" % first)
            return ("several points share %s=%s: they differ in %s; fix it with --where "
                    "%s=VALUE or draw one series per value with %s" % (
                        x, at[x].iloc[0], listing, first, hint))
    return None


def near_column(name, frame, what):
    near = difflib.get_close_matches(name, [c for c in frame.columns], n=3, cutoff=0.5)
    return SweepError("no %s '%s' in the table%s" % (
        what, name, "; nearest: " + ", ".join(near) if near else ""))


def measure_columns(frame, y, level):
    """(value column, interval columns) of y: the pooled percentile where
    the runs kept the distribution, else the mean; the interval as bounds
    (_lo, _hi) or a half-width (_ci). -> (value, (low, high) or None, ci or
    None, 'pooled' or 'mean')."""
    pd = require("pandas")
    pooled = y + POOLED
    if pooled in frame and pd.to_numeric(frame[pooled], errors="coerce").notna().any():
        return pooled, bound_names(pooled, level), None, "pooled"
    value = y + "_mean"
    if value not in frame:
        raise near_column(value, frame, "column")
    low, high = bound_names(y, level)
    if low in frame and high in frame:
        return value, (low, high), None, "mean"
    ci = ci_name(y, level)
    if ci not in frame:
        raise SweepError("no column '%s' or '%s' in the table: aggregate with --ci %g" % (
            ci, low, level))
    return value, None, ci, "mean"


def series_colours(count, numeric_series):
    """A sequential colour map for many series of one numeric parameter,
    else the ten distinct colours, with line styles past them."""
    plt = pyplot()
    if numeric_series and count > 6:
        cmap = plt.get_cmap("viridis")
        return [(cmap(i / max(1, count - 1) * 0.9), "-") for i in range(count)]
    styles = ["-", "--", "-.", ":"]
    return [("C%d" % (i % 10), styles[(i // 10) % len(styles)]) for i in range(count)]


def numeric_order(groups):
    """Series sorted by their values, numbers as numbers."""
    def key(item):
        value = item[0] if isinstance(item[0], tuple) else (item[0],)
        return tuple(sort_key(str(v)) for v in value)
    return sorted(groups, key=key)


def log_ticks(axis, which):
    """A log axis with labelled ticks, also over less than a decade."""
    from matplotlib.ticker import FuncFormatter, LogLocator, NullFormatter
    target = axis.xaxis if which == "x" else axis.yaxis
    (axis.set_xscale if which == "x" else axis.set_yscale)("log")
    low, high = axis.get_xlim() if which == "x" else axis.get_ylim()
    decades = (high / low) if low > 0 else 1e9
    subs = (1.0,) if decades > 1e4 else (1.0, 2.0, 5.0)
    target.set_major_locator(LogLocator(base=10, subs=subs))
    target.set_major_formatter(FuncFormatter(lambda v, _: "%g" % v))
    target.set_minor_formatter(NullFormatter())


def series_label(lines, value, names, y):
    if not lines:
        return label(y)
    values = value if isinstance(value, tuple) else (value,)
    return ", ".join(value_label(n, v, names) for n, v in zip(lines, values))


def draw_panel(axes, below, frame, args, names, columns, model_column):
    """One panel: a series per --lines value. -> points without a model value."""
    pd = require("pandas")
    value, limits, ci, _ = columns
    lines = args.lines.split(",") if args.lines else []
    groups = numeric_order(frame.groupby(lines if len(lines) > 1 else lines[0], sort=False)) \
        if lines else [("", frame)]
    numeric_series = len(lines) == 1 and all(
        sort_key(str(v))[0] == 0 for v, _ in groups)
    colours = series_colours(len(groups), numeric_series)
    bars = dict(fmt="o", markersize=5, capsize=5, capthick=1.3, elinewidth=1.3, zorder=3)
    without_model = 0
    for (key, group), (colour, style) in zip(groups, colours):
        group = group.assign(_x=pd.to_numeric(group[args.x], errors="coerce")).sort_values("_x")
        y = pd.to_numeric(group[value], errors="coerce")
        if limits:
            low = pd.to_numeric(group[limits[0]], errors="coerce")
            high = pd.to_numeric(group[limits[1]], errors="coerce")
            error = [(y - low).clip(lower=0).fillna(0.0), (high - y).clip(lower=0).fillna(0.0)]
        else:
            error = pd.to_numeric(group[ci], errors="coerce").fillna(0.0)
        text = series_label(lines, key, names, args.y)
        if model_column:
            predicted = pd.to_numeric(group[model_column], errors="coerce")
            without_model += int(predicted.isna().sum())
            axes.plot(group["_x"], predicted, color=colour, linestyle="--", linewidth=1.4,
                      zorder=2)
            if below is not None:
                below.errorbar(group["_x"], y - predicted, yerr=error, color=colour, **bars)
        axes.errorbar(group["_x"], y, yerr=error, color=colour, label=text,
                      linestyle="none" if model_column else (":" if style == "-" else style),
                      linewidth=0.8, **bars)
        if "beyond" in group:
            # Hollow: a point with runs beyond saturation (aggregate's `beyond`).
            hollow = pd.to_numeric(group["beyond"], errors="coerce").fillna(0) > 0
            axes.plot(group["_x"][hollow], y[hollow], linestyle="none", marker="o",
                      markersize=5, markerfacecolor="white", markeredgecolor=colour, zorder=4)
    return without_model


def scale_axes(axes, args):
    if args.logy:
        log_ticks(axes, "y")
    elif args.ymin != "auto":
        try:
            bottom = float(args.ymin)
        except ValueError:
            raise SweepError("--ymin wants a number or 'auto', not '%s'" % args.ymin)
        low, high = axes.get_ylim()
        axes.set_ylim(bottom=min(bottom, low), top=max(high, bottom + 1e-12))
    if args.logx:
        log_ticks(axes, "x")
    axes.grid(True, alpha=0.3, which="both" if args.logy or args.logx else "major")


def check_names(frame, args):
    lines = args.lines.split(",") if args.lines else []
    for name in [args.x] + lines + ([args.facet] if args.facet else []):
        if name not in frame:
            raise near_column(name, frame, "parameter")
    if args.facet and args.facet in lines + [args.x]:
        raise SweepError("--facet %s is already on the figure (--x or --lines)" % args.facet)
    if len(set(lines)) < len(lines) or args.x in lines:
        raise SweepError("--lines %s: name each parameter once, and not the --x one (%s)" % (
            args.lines, args.x))
    return lines


def command_plot(args):
    if not 0 < args.ci < 1:
        raise SweepError("--ci %g: a confidence level lies between 0 and 1, e.g. 0.95" % args.ci)
    names = value_names(args.label)
    if args.ccdf:
        for given, name in [(args.lines, "--lines"), (args.facet, "--facet"),
                            (args.residual, "--residual"), (args.model, "--model")]:
            if given:
                raise SweepError("%s does not apply to --ccdf, which draws one series per "
                                 "point (pick them with --where)" % name)
        from .ccdf import plot_ccdf
        return plot_ccdf(args, names)
    pd = require("pandas")
    frame, skipped = read_table(args)
    lines = check_names(frame, args)
    columns = measure_columns(frame, args.y, args.ci)
    params = parameter_columns(frame)
    model_column = "model_" + MODEL_OF[args.y] if args.y in MODEL_OF else None
    has_model = bool(model_column) and model_column in frame
    if args.residual and not model_column:
        raise SweepError("--residual: the model predicts no %s, only %s" % (
            args.y, ", ".join(MODEL_OF)))
    if args.residual and not has_model:
        raise SweepError("--residual needs the model's column %s: aggregate with --model"
                         % model_column)
    facets = numeric_order(frame.groupby(args.facet, sort=False)) if args.facet else [
        ("", frame)]
    for _, panel in facets:
        groups = panel.groupby(lines if len(lines) > 1 else lines[0]) if lines else [
            ("", panel)]
        for _, group in groups:
            fault = shared_x_fault(group, args.x, params, lines)
            if fault:
                raise SweepError(fault)
    plt = pyplot()
    count = len(facets)
    width = 7 if count == 1 else min(4.2 * count, 16)
    rows = 2 if args.residual else 1
    figure, grid = plt.subplots(rows, count, figsize=(width, 6.2 if args.residual else 4.8),
                                sharex="col", sharey="row", squeeze=False,
                                gridspec_kw={"height_ratios": [3, 1]} if args.residual else {})
    without_model = 0
    for index, (value, panel) in enumerate(facets):
        axes, below = grid[0][index], grid[1][index] if args.residual else None
        without_model += draw_panel(axes, below, panel, args, names, columns,
                                    model_column if has_model else None)
        scale_axes(axes, args)
        if args.facet:
            axes.set_title(value_label(args.facet, value, names), fontsize="medium")
        if below is not None:
            below.axhline(0, color="black", linewidth=0.8)
            below.grid(True, alpha=0.3)
        (below if below is not None else axes).set_xlabel(args.xlabel or parameter_label(args.x))
    first = grid[0][0]
    handles, texts = first.get_legend_handles_labels()
    from matplotlib.lines import Line2D
    handles.append(Line2D([], [], color="black", marker="o", linestyle="none"))
    texts.append("simulation: %s" % ("percentile of the pooled runs" if columns[3] == "pooled"
                                     else "mean"))
    if "beyond" in frame and (pd.to_numeric(frame["beyond"], errors="coerce") > 0).any():
        handles.append(Line2D([], [], color="black", marker="o", markerfacecolor="white",
                              linestyle="none"))
        texts.append("runs beyond saturation (queues grew)")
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
    first.legend(handles, texts, fontsize="small")
    first.set_ylabel(args.ylabel or label(args.y))
    if args.residual:
        grid[1][0].set_ylabel("simulation − model")
    if args.title:
        figure.suptitle(args.title) if args.facet else first.set_title(args.title)
    text = figure_caption(frame, params, {args.x, args.facet, *lines}, names, args, columns)
    figure.tight_layout(rect=(0, 0.05 if text else 0, 1, 1))
    if text:
        figure.text(0.5, 0.012, text, ha="center", va="bottom", fontsize="small", wrap=True)
    save(figure, args.output)
    return 0


def figure_caption(frame, params, skip, names, args, columns):
    # A value that follows from another parameter of the table (L from B)
    # is left out, as aggregate leaves it out of the fixed ones.
    fixed = {p: frame[p].iloc[0] for p in params if len(frame) and frame[p].nunique() == 1
             and not any(source in params for source in DERIVED.get(p, ()))}
    runs = frame["n"].iloc[0] if "n" in frame and len(frame) and frame["n"].nunique() == 1 \
        else ""
    method = frame["ci_method"].iloc[0] if "ci_method" in frame and len(frame) and \
        frame["ci_method"].nunique() == 1 else "t"
    if columns[3] == "pooled":
        method = "bootstrap"
    return caption(fixed, skip, names, runs, interval_text(args.ci, method))
