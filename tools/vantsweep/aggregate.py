"""`aggregate`: one row per point with the mean, standard deviation and
confidence interval of each chosen column over its runs (the Student-t
half-width, or bounds by another method), the percentiles of the runs'
pooled distributions where they are stored, and, where the model applies,
vant-model's prediction for the point."""

import difflib
import os
import sys

from . import intervals
from .errors import SweepError, require
from .grid import describe
from .model import Cache
from .report import UNDEFINED, measures, number
from .results import few_frames, load
from .store import read_plans, write_output
from .where import select_records

# Each simulator column that vant-model predicts, and the model column that
# predicts it. model_Pc is 1 - model_Ps, added by the sweep.
MODEL_OF = {"Pc_node": "p", "Ps": "Ps", "Pc": "Pc", "S": "S", "S_slots": "S_slots", "T": "T",
            "delay": "delay"}

MODEL_COLUMNS = ["model_tau", "model_p", "model_Ptr", "model_Ps", "model_S_slots", "model_S",
                 "model_T", "model_delay", "model_Pc", "model_rho"]
# Percentile columns and the distribution they are read from when the runs
# kept it: (distribution, q).
PERCENTILES = {"delay_p50": ("delay", 0.5), "delay_p99": ("delay", 0.99),
               "sojourn_p50": ("sojourn", 0.5), "sojourn_p99": ("sojourn", 0.99)}
POOLED = "_pooled"
# Parameters that follow from others when not given (L from the rate and
# payload, the interframe spaces from ath_real, nn from a topology): a
# table names them only where they are swept or vary.
DERIVED = {"L": ("B", "DATA", "APP", "slot"), "difs": ("ath_real",), "sifs": ("ath_real",),
           "slot": ("ath_real",), "nn": ("topology",)}


def ci_name(column, level):
    return "%s_ci%g" % (column, level * 100)


def bound_names(column, level):
    return "%s_lo%g" % (column, level * 100), "%s_hi%g" % (column, level * 100)


def numeric(series):
    pd = require("pandas")
    values = pd.to_numeric(series, errors="coerce")
    return values.mask(values == UNDEFINED)


def model_gaps(params):
    """Why vant-model does not describe a point, or None: it assumes an ideal
    channel, every station hearing every other, and with a load equal loads
    (no `loads`) and backoff draws of 1 slot or more (offset_cw >= 1)."""
    reasons = []
    if params.get("loads", ""):
        reasons.append("per-station loads (loads=%s)" % params["loads"])
    loaded = (number(params.get("load", "0")) or 0) > 0
    if loaded and (number(params.get("offset_cw", "1")) or 0) < 1:
        reasons.append("a load with offset_cw=0")
    if params.get("rssi_typ", "0") not in ("0", ""):
        reasons.append("fading (rssi_typ=%s)" % params["rssi_typ"])
    if params.get("topology", ""):
        reasons.append("a topology")
    return " and ".join(reasons) or None


def model_rows(program, points, out=None, progress=True):
    """vant-model's prediction for each (key, params, given) where it
    applies, from the folder's cache or solved (in parallel, with a
    progress bar); {} for the others. -> (rows, {reason: points})."""
    wanted = [(key, given) for key, params, given in points
              if not model_gaps(params) and given is not None]
    solved = Cache(out, program).rows_of(wanted, progress=progress)
    rows, skipped = [], {}
    for key, params, given in points:
        gap = model_gaps(params)
        if gap:
            skipped[gap] = skipped.get(gap, 0) + 1
        row = {"model_" + n: v for n, v in solved[key].items()} if key in solved else {}
        if "model_Ps" in row:
            row["model_Pc"] = 1 - row["model_Ps"]
        rows.append(row)
    return rows, skipped


def warn_model_gaps(skipped):
    for reason, count in sorted(skipped.items()):
        sys.stderr.write("Warning: the model assumes an ideal channel without topology and "
                         "equal loads; %d point%s with %s get%s no model values\n" % (
                             count, "s" if count > 1 else "", reason, "" if count > 1 else "s"))


def parameter_values(records, plans):
    """(every parameter in the program's order, names swept, {name: values})."""
    order, swept = [], []
    for record in records:
        for name in record["params"]:
            if name not in order:
                order.append(name)
        swept += [n for n in record.get("swept", []) if n not in swept]
    for params, names, _, _ in plans.values():
        order += [n for n in params if n not in order]
        swept += [n for n in names if n not in swept]
    values = {}
    for params in [r["params"] for r in records] + [p[0] for p in plans.values()]:
        for name in order:
            values.setdefault(name, set()).add(params.get(name, ""))
    return order, swept, values


def shown_parameters(records, plans):
    """The parameters that tell the points apart: those the grids swept and
    those whose value differs between points, in the program's order."""
    order, swept, values = parameter_values(records, plans)
    varying = [n for n in order if n not in swept and len(values.get(n, ())) > 1]
    return [n for n in swept if n in order] + varying


def set_parameters(records, plans, defaults, shown):
    """The parameters that are the same at every point but not the
    program's default (time=10, say), for a figure's caption; a value that
    follows from another (DERIVED) only when it was given itself. None
    without the program's defaults (runs made by hand)."""
    if not defaults:
        return []
    order, _, values = parameter_values(records, plans)
    given = {pair[0] for r in records for pair in r.get("given", [])}
    given |= {pair[0] for p in plans.values() for pair in (p[3] or [])}
    fixed = {n: next(iter(values[n])) for n in order if len(values.get(n, ())) == 1}
    changed = [n for n in order if n in fixed and n not in shown and fixed[n] != ""
               and fixed[n] != defaults.get(n)]

    def follows(name):
        return name not in given and any(
            source in shown or source in changed for source in DERIVED.get(name, ()))
    return [n for n in changed if not follows(n)]


def sort_numerically(frame, names):
    pd = require("pandas")
    if not names or frame.empty:
        return frame.reset_index(drop=True)

    def key(series):
        as_number = pd.to_numeric(series, errors="coerce")
        return as_number if as_number.notna().all() else series
    return frame.sort_values(by=names, key=key, kind="stable").reset_index(drop=True)


def stored_columns(records, columns, out):
    """Refuses a column that no run stored, saying how to get it; warns
    about one that only some runs stored."""
    for column in columns:
        holding = sum(column in r["columns"] for r in records)
        if holding == len(records):
            continue
        again = ("`vant-sweep run ... --out %s --rerun-incomplete` runs them again with "
                 "every measure" % out)
        if holding:
            sys.stderr.write("vant-sweep: %d of %d runs did not store %s (made by an older "
                             "vant-sweep); %s\n" % (len(records) - holding, len(records),
                                                    column, again))
        elif column in measures():
            raise SweepError("no run in %s stored column '%s' (they were made by an older "
                             "vant-sweep): %s" % (out, column, again))
        else:
            known = sorted({c for r in records for c in r["columns"]})
            near = difflib.get_close_matches(column, known, n=3, cutoff=0.5)
            raise SweepError("column '%s' is not in vant's report%s" % (
                column, "; nearest: " + ", ".join(near) if near else ""))


def interval_columns(table, grouped, columns, level, method):
    """The interval of each column's mean: `_ci95` (the t half-width) or
    `_lo95` and `_hi95` (bounds, by `method`)."""
    pd = require("pandas")
    stats = require("scipy.stats")
    if method == "t":
        std = grouped[columns].std(ddof=1)
        count = grouped[columns].count()
        for column in columns:
            # Student t, two-sided: NaN (not 0) with fewer than two values.
            dof = count[column] - 1
            quantile = pd.Series(stats.t.ppf((1 + level) / 2, dof.where(dof > 0)),
                                 index=dof.index)
            table[ci_name(column, level)] = quantile * std[column] / count[column] ** 0.5
        return
    for column in columns:
        found = {key: intervals.bounds(values.to_numpy(), level, method, key)
                 for key, values in grouped[column]}
        low, high = bound_names(column, level)
        table[low] = pd.Series({k: v[0] for k, v in found.items()})
        table[high] = pd.Series({k: v[1] for k, v in found.items()})
        counts = grouped[column].count()
        undefined = sum(1 for k, v in found.items() if v[0] != v[0] and counts[k] > 1)
        if undefined and method == "log":
            sys.stderr.write("Warning: %s is 0 or less in some runs of %d point%s: no "
                             "interval on the logarithm there (--ci-method bootstrap gives "
                             "one)\n" % (column, undefined, "s" if undefined > 1 else ""))


def column_of(name, columns):
    """The chosen column that a table column belongs to (delay_p99_mean is
    delay_p99's, not delay's): the longest that prefixes it."""
    owners = [c for c in columns if name == c + POOLED or name.startswith(c + "_")]
    return max(owners, key=len) if owners else None


def pooled_percentiles(table, records, columns, level):
    """For each percentile column whose distribution every run of a point
    kept: the percentile of the point's pooled runs (`_pooled`) and its
    bootstrap interval over runs (`_pooled_lo95`, `_pooled_hi95`), in
    seconds; NaN at the other points."""
    pd = require("pandas")
    by_key = {}
    for record in records:
        by_key.setdefault(record["key"], []).append(record)
    for column in columns:
        if column not in PERCENTILES:
            continue
        name, q = PERCENTILES[column]
        low, high = bound_names(column + POOLED, level)
        found = {}
        for key, runs in by_key.items():
            if not all(name in r.get("distributions", {}) for r in runs):
                continue
            counts = [{int(float(row[0])): float(row[1])
                       for row in r["distributions"][name]["rows"]} for r in runs]
            slot = number(runs[0]["params"].get("slot", "")) or 9e-06
            found[key] = [v * slot for v in intervals.pooled_quantile(counts, q, level, key)]
        if found:
            for index, target in enumerate([column + POOLED, low, high]):
                table[target] = pd.Series({k: v[index] for k, v in found.items()},
                                          dtype=float)


def aggregate_frame(out, columns, with_model=False, model_program=None, allow_mixed=False,
                    report=True, level=0.95, where=(), method="t", progress=True):
    """One row per point: its parameters (those that tell the points apart,
    then those set alike at every point), n (runs found), planned (runs the
    sweeps asked for), and mean, std and interval of each column.
    -> (table, points without runs)."""
    pd = require("pandas")
    records = load(out, allow_mixed, say=report)
    plans = read_plans(out)
    if not records and not plans:
        raise SweepError("no results under %s" % os.path.join(out, "runs"))
    if where:
        pool = records + [{"key": k, "params": p[0]} for k, p in plans.items()]
        kept = {r["key"] for r in select_records(pool, where)}
        records = [r for r in records if r["key"] in kept]
        plans = {k: p for k, p in plans.items() if k in kept}
    stored_columns(records, columns, out)
    names = shown_parameters(records, plans)
    names += set_parameters(records, plans, plan_defaults(out), names)
    rows = []
    for record in records:
        row = {"key": record["key"], "seed": record["seed"], "_program": record["program"]["id"]}
        values = dict(zip(record["columns"], record["values"]))
        row.update((column, values.get(column)) for column in columns)
        rows.append(row)
    runs = pd.DataFrame(rows, columns=["key", "seed", "_program"] + columns)
    for column in columns:
        runs[column] = numeric(runs[column])
    grouped = runs.groupby("key", sort=False)
    mean = grouped[columns].mean()
    std = grouped[columns].std(ddof=1)
    table = pd.DataFrame(index=mean.index)
    table["n"] = grouped.size()
    for column in columns:
        table[column + "_mean"] = mean[column]
        table[column + "_std"] = std[column]
    interval_columns(table, grouped, columns, level, method)
    pooled_percentiles(table, records, columns, level)
    table = table[["n"] + [c for column in columns for c in table.columns
                           if c == column + POOLED or c.startswith(column + "_") and
                           column_of(c, columns) == column]]
    table["program"] = grouped["_program"].agg(lambda p: " + ".join(sorted(set(p))))
    params = {r["key"]: r["params"] for r in records}
    given = {r["key"]: r.get("given") for r in records}
    found = {}
    for record in records:
        found.setdefault(record["key"], set()).add(record["seed"])
    for key, (plan_params, _, _, plan_given) in plans.items():
        params.setdefault(key, plan_params)
        if given.get(key) is None:
            given[key] = plan_given
    keys = list(dict.fromkeys(list(table.index) + list(plans)))
    table = table.reindex(keys)
    table["n"] = table["n"].fillna(0).astype(int)
    table["ci_method"] = method
    table["planned"] = [len(found.get(k, set()) | (plans[k][2] if k in plans else set()))
                        for k in keys]
    # The runs that warned that their stations were beyond saturation.
    beyond = {}
    for record in records:
        if record.get("beyond_saturation"):
            beyond[record["key"]] = beyond.get(record["key"], 0) + 1
    table["beyond"] = [beyond.get(k, 0) for k in keys]
    for name in reversed(names):
        table.insert(0, name, [params[k].get(name, "") for k in keys])
    first = names + ["n", "planned", "beyond"]
    table = table[first + [c for c in table.columns if c not in first]]
    if with_model:
        rows, skipped = model_rows(model_program, [(k, params[k], given.get(k)) for k in keys],
                                   out, progress)
        table = pd.concat([table, pd.DataFrame(rows, index=keys)], axis=1)
        for column in MODEL_COLUMNS:
            if column not in table:
                table[column] = float("nan")  # no point where the model applies
        if report:
            warn_model_gaps(skipped)
        table.attrs["model_skipped"] = skipped
    table = sort_numerically(table.reset_index(drop=True), names)
    if report:
        say_short(table, names, records)
    return table, int((table["n"] == 0).sum())


def say_short(table, names, records):
    """Points short of runs, and loaded points whose runs are too short."""
    short = table[table["n"] < table["planned"]]
    for _, row in short.head(10).iterrows():
        sys.stderr.write("vant-sweep: %s: %d of %d runs\n" % (
            describe(row, names), row["n"], row["planned"]))
    if len(short) > 10:
        sys.stderr.write("vant-sweep: ... and %d more points with missing runs\n" % (
            len(short) - 10))
    for line in few_frames(records):
        sys.stderr.write(line + "\n")
    beyond = table[table["beyond"] > 0]
    if len(beyond):
        sys.stderr.write("Warning: %d point%s had runs beyond saturation, whose queues grew "
                         "(the `beyond` column counts them): their sojourn and delay cover "
                         "the delivered frames only\n" % (len(beyond),
                                                          "s" if len(beyond) > 1 else ""))


def plan_defaults(out):
    from .store import read_plan_files
    defaults = {}
    for _, head, _ in read_plan_files(out):
        defaults.update(head.get("defaults", {}))
    return defaults


def write_table(frame, output):
    text = frame.to_csv(index=False, float_format="%.10g", na_rep="NaN")
    if output and output != "-":
        write_output(output, text)
    else:
        sys.stdout.write(text)


def command_aggregate(args):
    from .program import find_program
    columns = [c for c in args.columns.split(",") if c]
    frame, empty = aggregate_frame(os.path.abspath(args.out), columns, args.model,
                                   find_program(args.vant_model, "vant-model"), args.mixed,
                                   level=args.ci, where=args.where, method=args.ci_method)
    write_table(frame, args.output)
    if empty:
        sys.stderr.write("Error: %d point%s of %s ha%s no runs (n = 0 in the table)\n" % (
            empty, "s" if empty > 1 else "", args.out, "ve" if empty > 1 else "s"))
        return 1
    return 0
