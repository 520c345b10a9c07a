"""`aggregate`: one row per point with the mean, standard deviation and
confidence half-width of each chosen column over its runs, and, where the
model applies, vant-model's prediction for the point."""

import concurrent.futures
import difflib
import os
import shlex
import sys

from .errors import FailError, SweepError, require
from .grid import describe
from .program import capture
from .report import UNDEFINED, ReportError, measures, number, parse_report
from .results import load
from .store import read_plans, write_output

# Each simulator column that vant-model predicts, and the model column that
# predicts it. model_Pc is 1 - model_Ps, added by the sweep.
MODEL_OF = {"Pc_node": "p", "Ps": "Ps", "Pc": "Pc", "S": "S", "S_slots": "S_slots", "T": "T",
            "delay": "delay"}

MODEL_COLUMNS = ["model_tau", "model_p", "model_Ptr", "model_Ps", "model_S_slots", "model_S",
                 "model_T", "model_delay", "model_Pc", "model_rho"]


def ci_name(column, level):
    return "%s_ci%g" % (column, level * 100)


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


def model_rows(program, points):
    """vant-model's prediction for each (params, given) where it applies, in
    parallel; {} for the others. -> (rows, {reason: points})."""
    def one(item):
        params, given = item
        if model_gaps(params) or given is None:
            return {}
        command = [program] + ["%s=%s" % tuple(pair) for pair in given] + ["debug=1"]
        done = capture(command)
        try:
            parsed = parse_report(done.stdout) if done.returncode == 0 else None
        except ReportError:
            parsed = None
        if parsed is None:
            raise FailError("%s failed: %s" % (shlex.join(command), done.stderr.strip()))
        row = {"model_" + name: float(value) for name, value in zip(parsed.columns, parsed.values)
               if name not in ("nn", "W", "m")}  # the point's own parameters
        if "model_Ps" in row:
            row["model_Pc"] = 1 - row["model_Ps"]
        return row
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        rows = list(pool.map(one, points))
    skipped = {}
    for params, _ in points:
        gap = model_gaps(params)
        if gap:
            skipped[gap] = skipped.get(gap, 0) + 1
    return rows, skipped


def warn_model_gaps(skipped):
    for reason, count in sorted(skipped.items()):
        sys.stderr.write("Warning: the model assumes an ideal channel without topology and "
                         "equal loads; %d point%s with %s get%s no model values\n" % (
                             count, "s" if count > 1 else "", reason, "" if count > 1 else "s"))


def shown_parameters(records, plans):
    """The parameters that tell the points apart: those the grids swept and
    those whose value differs between points, in the program's order."""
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
    varying = [n for n in order if n not in swept and len(values.get(n, ())) > 1]
    return [n for n in swept if n in order] + varying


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


def aggregate_frame(out, columns, with_model=False, model_program=None, allow_mixed=False,
                    report=True, level=0.95):
    """One row per point: its parameters, n (runs found), planned (runs the
    sweeps asked for), and mean, std and confidence half-width of each
    column. -> (table, points without runs, parameters common to all)."""
    pd = require("pandas")
    stats = require("scipy.stats")
    records = load(out, allow_mixed, say=report)
    plans = read_plans(out)
    if not records and not plans:
        raise SweepError("no results under %s" % os.path.join(out, "runs"))
    stored_columns(records, columns, out)
    names = shown_parameters(records, plans)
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
    count = grouped[columns].count()
    table = pd.DataFrame(index=mean.index)
    table["n"] = grouped.size()
    for column in columns:
        table[column + "_mean"] = mean[column]
        table[column + "_std"] = std[column]
        # Student t, two-sided: NaN (not 0) with fewer than two values.
        dof = count[column] - 1
        quantile = pd.Series(stats.t.ppf((1 + level) / 2, dof.where(dof > 0)), index=dof.index)
        table[ci_name(column, level)] = quantile * std[column] / count[column] ** 0.5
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
    table["planned"] = [len(found.get(k, set()) | (plans[k][2] if k in plans else set()))
                        for k in keys]
    for name in reversed(names):
        table.insert(0, name, [params[k].get(name, "") for k in keys])
    table = table[names + ["n", "planned"] + [c for c in table.columns
                                              if c not in names + ["n", "planned"]]]
    if with_model:
        rows, skipped = model_rows(model_program, [(params[k], given.get(k)) for k in keys])
        table = pd.concat([table, pd.DataFrame(rows, index=keys)], axis=1)
        for column in MODEL_COLUMNS:
            if column not in table:
                table[column] = float("nan")  # no point where the model applies
        if report:
            warn_model_gaps(skipped)
        table.attrs["model_skipped"] = skipped
    table = sort_numerically(table.reset_index(drop=True), names)
    short = table[table["n"] < table["planned"]]
    if report:
        for _, row in short.head(10).iterrows():
            sys.stderr.write("vant-sweep: %s: %d of %d runs\n" % (
                describe(row, names), row["n"], row["planned"]))
        if len(short) > 10:
            sys.stderr.write("vant-sweep: ... and %d more points with missing runs\n" % (
                len(short) - 10))
    common = {}
    if keys:
        first = params[keys[0]]
        common = {n: v for n, v in first.items() if all(params[k].get(n) == v for k in keys)}
    return table, int((table["n"] == 0).sum()), common


def write_table(frame, output):
    text = frame.to_csv(index=False, float_format="%.10g", na_rep="NaN")
    if output and output != "-":
        write_output(output, text)
    else:
        sys.stdout.write(text)


def command_aggregate(args):
    from .program import find_program
    columns = [c for c in args.columns.split(",") if c]
    frame, empty, _ = aggregate_frame(os.path.abspath(args.out), columns, args.model,
                                      find_program(args.vant_model, "vant-model"), args.mixed,
                                      level=args.ci)
    write_table(frame, args.output)
    if empty:
        sys.stderr.write("Error: %d point%s of %s ha%s no runs (n = 0 in the table)\n" % (
            empty, "s" if empty > 1 else "", args.out, "ve" if empty > 1 else "s"))
        return 1
    return 0
