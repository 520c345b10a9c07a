"""Reading a result folder back: one record per (point, seed), checked, and
old folders brought to the current format once."""

import json
import os
import sys

from .errors import SweepError
from . import program as programs
from .report import record_fault
from .store import (FORMAT, accepted_groups, folder_format, json_lines, mark_format,
                    read_plan_files, read_segment, read_segments, segment_names, write_file)

def best_records(records, find):
    """One record per (point, seed, program): the one with station rows, else
    the newest, holding every distribution that any of them kept (a run
    asked for another distribution adds it; the program and seed being the
    same, so are the runs)."""
    best, kept = {}, {}
    for record in records:
        index = (record["key"], record["seed"], find(record["program"].get("id")))
        old = best.get(index)
        if record.get("distributions"):
            kept.setdefault(index, []).append(record)
        if old is None or (bool(record.get("stations")), record.get("finished", "")) >= (
                bool(old.get("stations")), old.get("finished", "")):
            best[index] = record
    for index, holding in kept.items():
        record = best[index]
        if len(holding) > 1 or holding[0] is not record:
            merged = {}
            for other in sorted(holding, key=lambda r: r.get("finished", "")):
                merged.update(other["distributions"])
            merged.update(record.get("distributions", {}))
            best[index] = dict(record, distributions=merged)
    return best

def load(out, allow_mixed, say=True):
    """The folder's usable records, one per (point, seed); refuses runs of
    several programs unless allow_mixed. Damaged files and records whose
    values do not check are named and left out."""
    folder = os.path.join(out, "runs")
    if not os.path.isdir(folder) and not os.path.isdir(os.path.join(out, "plans")):
        raise SweepError("no results under %s" % folder)
    records, corrupt = read_segments(folder)
    for path, _, why in corrupt:
        if say:
            sys.stderr.write("vant-sweep: %s: %s; left out (vant-sweep run does them again)\n"
                             % (path, why))
    usable = []
    for record in records:
        fault = record_fault(record)
        if fault is None:
            usable.append(with_fairness(record))
        elif say:
            sys.stderr.write("vant-sweep: a run of %s seed %d holds %s; left out\n" % (
                " ".join("%s=%s" % tuple(p) for p in record.get("given", [])) or "(defaults)",
                record["seed"], fault))
    find = accepted_groups(out)
    best = best_records(usable, find)
    counts = {}
    for (_, _, group) in best:
        counts[group] = counts.get(group, 0) + 1
    if len(counts) > 1 and not allow_mixed:
        listing = ", ".join("%s (%d runs)" % (p, n) for p, n in sorted(counts.items()))
        raise SweepError("%s holds runs of %d programs: %s; rerun them with one program "
                         "(run --rerun-stale), or pool them with --mixed" % (
                             out, len(counts), listing))
    per_run = {}
    for (key, seed, _), record in best.items():
        old = per_run.get((key, seed))
        if old is None or record.get("finished", "") >= old.get("finished", ""):
            per_run[(key, seed)] = record
    return list(per_run.values())

# A loaded run that delivers fewer frames per station than this says little
# about delays: its mean rests on a handful of frames (README, "Sweeps").
MIN_FRAMES_PER_STATION = 20


def few_frames(records, limit=5):
    """Warning lines for the loaded points whose runs deliver, on average,
    fewer than MIN_FRAMES_PER_STATION frames per station."""
    from .report import number
    per_point = {}
    for record in records:
        params = record["params"]
        if not ((number(params.get("load", "0")) or 0) > 0 or params.get("loads")):
            continue
        values = dict(zip(record["columns"], record["values"]))
        frames = number(values.get("frames_node", ""))
        if frames is not None:
            per_point.setdefault(record["key"], (params, record.get("given", []), []))[2].append(
                frames)
    short = [(sum(f) / len(f), params, given) for params, given, f in per_point.values()
             if sum(f) / len(f) < MIN_FRAMES_PER_STATION]
    lines = []
    for mean, params, given in sorted(short, key=lambda s: s[0])[:limit]:
        lines.append("Warning: %s: its runs deliver %.3g frames per station, fewer than %d: "
                     "give a longer time= (now %s s)" % (
                         " ".join("%s=%s" % tuple(p) for p in given) or "(defaults)", mean,
                         MIN_FRAMES_PER_STATION, params.get("time", "?")))
    if len(short) > limit:
        lines.append("Warning: ... and %d more loaded points with too few frames" % (
            len(short) - limit))
    return lines


def with_fairness(record):
    """A run of an older sweep that kept station rows but not the program's
    fairness index gets it from its rows, as the program computes it."""
    stations = record.get("stations")
    if "fairness" in record["columns"] or not stations or "frames" not in stations["columns"]:
        return record
    column = stations["columns"].index("frames")
    try:
        frames = [float(row[column]) for row in stations["rows"]]
    except (ValueError, IndexError):
        return record
    squares = sum(x * x for x in frames)
    value = sum(frames) ** 2 / (len(frames) * squares) if frames and squares else -999.9
    return dict(record, columns=record["columns"] + ["fairness"],
                values=record["values"] + ["%.6g" % value])

def convert(out, program, jobs):
    """Brings a folder of the first format to the current one, once: every
    point's identity is asked of the program again (check=1), from the
    options its runs were given, and its records and plans are rewritten
    under the new key. Points the program now refuses keep their old key."""
    if folder_format(out) >= FORMAT:
        return
    folder = os.path.join(out, "runs")
    files = {}
    for name in segment_names(folder):
        try:
            files[name] = read_segment(os.path.join(folder, name))[0]
        except OSError:
            continue
    plans = read_plan_files(out)
    givens = {}
    for records in files.values():
        for record in records:
            givens[record["key"]] = tuple(tuple(p) for p in record.get("given", []))
    for _, head, points in plans:
        for point in points:
            givens.setdefault(point["key"], tuple(sorted(point["set"].items())))
    distinct = sorted(set(givens.values()))
    checks = dict(zip(distinct, program.check_all(distinct, jobs)))
    new = {}
    for old_key, given in givens.items():
        check = checks[given]
        if not check.refused and not check.messages:
            new[old_key] = programs.make_point(check, ())
    for name, records in files.items():
        converted = []
        for record in records:
            point = new.get(record["key"])
            if point:
                record = dict(record, key=point.key, params=point.params)
            converted.append(with_fairness(record))
        write_file(os.path.join(folder, name), json_lines(converted))
    for name, head, points in plans:
        defaults = programs.identity(program.defaults)
        lines = [json.dumps(dict(head, defaults=defaults))]
        for point in points:
            found = new.get(point["key"])
            if found:
                point = {"key": found.key, "set": {g: v for g, v in found.params.items()
                                                   if defaults.get(g) != v},
                         "seeds": point["seeds"], "given": [list(p) for p in found.given]}
            lines.append(json.dumps(point))
        write_file(os.path.join(out, "plans", name), "\n".join(lines) + "\n")
    mark_format(out)
    sys.stderr.write("vant-sweep: %s brought to the current format (%d points)\n" % (
        out, len(new)))



def command_list(args):
    """What a result folder holds: points, seeds, programs, columns."""
    from .grid import seed_intervals
    from .where import sort_key
    out = os.path.abspath(args.out)
    records = load(out, allow_mixed=True)
    plans = {}
    for _, head, points in read_plan_files(out):
        for point in points:
            plans.setdefault(point["key"], head.get("swept", []))
    keys = {r["key"] for r in records} | set(plans)
    swept = list(dict.fromkeys(n for r in records for n in r.get("swept", [])))
    values = {}
    for record in records:
        for name in record["params"]:
            values.setdefault(name, set()).add(record["params"][name])
    varying = [n for n in values if len(values[n]) > 1]
    seeds = seed_intervals({r["seed"] for r in records})
    programs = {}
    for record in records:
        programs[record["program"].get("id")] = programs.get(record["program"].get("id"), 0) + 1
    columns = list(dict.fromkeys(c for r in records for c in r["columns"]))
    extras = {}
    for record in records:
        for name in record.get("distributions", {}):
            extras[name] = extras.get(name, 0) + 1
    write = sys.stdout.write
    write("folder: %s\n" % out)
    write("points: %d (%d with runs), swept: %s\n" % (
        len(keys), len({r["key"] for r in records}), ", ".join(swept) or "nothing"))
    for name in varying:
        write("  %s: %s\n" % (name, ", ".join(sorted(values[name], key=sort_key))))
    write("runs: %d, seeds: %s\n" % (len(records), ", ".join(
        "%d..%d" % (a, b) if a != b else str(a) for a, b in seeds) or "none"))
    for program_id, count in sorted(programs.items(), key=lambda p: str(p[0])):
        write("program: %s (%d runs)\n" % (program_id, count))
    write("columns: %s\n" % (", ".join(columns) or "none"))
    write("station rows: %d runs\n" % sum(bool(r.get("stations")) for r in records))
    write("distributions: %s\n" % (", ".join("%s (%d runs)" % (name, extras[name])
                                              for name in sorted(extras)) or "none"))
    return 0
