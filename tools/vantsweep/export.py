"""`export`: one CSV row per run (or per station and run, or per bin of a
distribution and run), for pandas and the like."""

import os
import sys

from .aggregate import numeric, sort_numerically, stored_columns, write_table
from .errors import FailError, SweepError, require
from .report import DISTRIBUTION_NAMES, DISTRIBUTIONS
from .results import load
from .where import select_records


def base_row(record):
    row = dict(record["params"])
    row["seed"] = record["seed"]
    row["point"] = record["key"]
    row["program"] = record["program"].get("id")
    row["program_sha256"] = record["program"].get("sha256", "")
    return row


def blocks(record, stations, distribution):
    """The table of one run that the export wants: (prefix, columns, rows)."""
    if stations:
        block = record.get("stations")
        return ("station_", block) if block else None
    block = record.get("distributions", {}).get(distribution)
    return ("bin_", block) if block else None


def command_export(args):
    pd = require("pandas")
    out = os.path.abspath(args.out)
    records = load(out, allow_mixed=True)
    if not records:
        raise SweepError("no results under %s" % os.path.join(args.out, "runs"))
    if args.distribution and args.distribution not in DISTRIBUTIONS:
        raise SweepError("--distribution %s: there are %s" % (
            args.distribution, DISTRIBUTION_NAMES))
    if args.stations and args.distribution:
        raise SweepError("export --stations and --distribution are two tables; ask for one")
    records = select_records(records, args.where)
    columns = [c for c in args.columns.split(",") if c] if args.columns else None
    if columns:
        stored_columns(records, columns, out)
    rows = []
    lacking = 0
    for record in sorted(records, key=lambda r: (r["key"], r["seed"])):
        base = base_row(record)
        if args.stations or args.distribution:
            found = blocks(record, args.stations, args.distribution)
            if not found:
                lacking += 1
                continue
            prefix, block = found
            for values in block["rows"]:
                line = dict(base)
                line.update((prefix + c, v) for c, v in zip(block["columns"], values))
                rows.append(line)
        else:
            values = dict(zip(record["columns"], record["values"]))
            base.update(("out_" + c, values.get(c)) for c in (columns or record["columns"]))
            rows.append(base)
    if lacking and rows:
        sys.stderr.write("vant-sweep: %d of %d runs in %s have no %s; left out\n" % (
            lacking, len(records), args.out,
            "station rows" if args.stations else args.distribution + " distribution"))
    elif lacking:
        how = ("--stations" if args.stations else "--distribution %s" % args.distribution)
        raise FailError("no run in %s has %s; run the sweep again with %s" % (
            args.out,
            "station rows" if args.stations else args.distribution + " distribution", how))
    frame = pd.DataFrame(rows)
    for column in frame.columns:
        if column.startswith(("out_", "station_", "bin_")):
            frame[column] = numeric(frame[column])
    names = [n for n in records[0]["params"] if n in frame]
    order = names + ["seed"]
    if args.distribution:
        order.append("bin_" + DISTRIBUTIONS[args.distribution][1])
    frame = sort_numerically(frame, [n for n in order if n in frame])
    write_table(frame, args.output)
    return 0
