"""`run`: from the grid and the seeds to the runs that are missing. Every
distinct point is checked by the program first (check=1, in parallel), and
a point whose check warns or refuses stops the sweep before anything runs;
the cache then decides what is left to run, locally or on Slurm."""

import difflib
import os
import sys

from . import local, rho
from .errors import SweepError
from .grid import (MAX_GRID_FILE_BYTES, Run, combinations, grid_size, grid_text_tokens,
                   needs_lists, parse_grid, parse_seeds, seed_intervals)
from .program import (RESERVED, Program, failed_check_text, find_program, identity, make_point,
                      reserved_refusal)
from .report import DISTRIBUTION_NAMES, DISTRIBUTIONS, number, record_fault
from .results import best_records, convert, few_frames
from .store import (accept_programs, accepted_groups, claim_format, drop_records, plan_text,
                    read_segments, remove_stale_temporaries, set_aside, write_plan)

def read_grid_file(path):
    try:
        with open(path, "rb") as handle:
            data = handle.read(MAX_GRID_FILE_BYTES + 1)
    except OSError as error:
        raise SweepError("cannot read grid file %s: %s" % (path, error.strerror))
    if len(data) > MAX_GRID_FILE_BYTES:
        raise SweepError("grid file %s is larger than %d bytes" % (path, MAX_GRID_FILE_BYTES))
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        raise SweepError("grid file %s is not UTF-8 text" % path)
    return grid_text_tokens(text, "grid file %s" % path)


def plan(args, program):
    """The grid's axes and the seeds, counted before they are expanded. The
    program says which options take a list, when the grid needs to know."""
    tokens = list(args.grid)
    if args.grid_file:
        tokens = read_grid_file(args.grid_file) + tokens
    lists = program.list_options() if needs_lists(tokens, args.zip) else frozenset()
    axes = parse_grid(tokens, args.zip, lists)
    seeds = parse_seeds(args.seeds, args.max_runs)
    if grid_size(axes, args.max_runs) * len(seeds) > args.max_runs:
        sizes = " x ".join(str(axis.count()) for axis in axes)
        raise SweepError("the grid (%s points) x %d seeds is more than --max-runs %d runs" % (
            sizes or "1", len(seeds), args.max_runs))
    for axis in axes:
        for name in axis.names:
            if name in RESERVED:
                raise reserved_refusal(name)
    return axes, seeds


def checked_points(program, axes, checks, allow_warnings, derived=None):
    """The grid's points, each as the program reads it (`checks`, of the
    distinct combinations of the axes); points it reads alike are merged. A
    point that sets an option reserved to the sweep (through a synonym), or
    whose check warns or refuses, stops the sweep. `derived`: values of a
    point's given options that are no program option (rho), by its given."""
    swept = [name for axis in axes for name in axis.names]
    failed = 0
    for check in checks:
        for name in program.reserved_set(check):
            raise reserved_refusal(name)
        text = failed_check_text(check, allow_warnings)
        if text:
            sys.stderr.write(text + "\n")
            failed += 1
    if failed:
        # Only a point that warns can run; one that is refused cannot.
        warned = not allow_warnings and any(
            not check.refused and check.messages for check in checks)
        raise SweepError("%d of %d points do not pass %s check=1 (above)%s" % (
            failed, len(checks), program.path,
            ": fix them, or run those that only warn with --allow-warnings" if warned else
            ": fix them"))
    points = {}
    for check in checks:
        point = make_point(check, swept, derived.get(check.given, {}) if derived else {})
        points.setdefault(point.key, point)
    return list(points.values())


def check_columns(program, columns):
    for column in columns:
        if column not in program.measures:
            near = difflib.get_close_matches(column, program.measures, n=3, cutoff=0.5)
            raise SweepError("column '%s' is not in the report of %s%s" % (
                column, program.path, "; nearest: " + ", ".join(near) if near else ""))


def warn_few_frames(out, points):
    """After the runs of loaded points: those whose runs are too short."""
    loaded = {p.key for p in points if p.params.get("loads") or
              (number(p.params.get("load", "0")) or 0) > 0}
    if not loaded:
        return
    records, _ = read_segments(os.path.join(out, "runs"))
    for line in few_frames([r for r in records if r["key"] in loaded]):
        sys.stderr.write(line + "\n")


def command_run(args):
    program = Program(find_program(args.vant, "vant"), args.timeout)
    axes, seeds = plan(args, program)
    distributions = [d for text in args.distribution for d in text.split(",") if d]
    for name in distributions:
        if name not in DISTRIBUTIONS:
            raise SweepError("--distribution %s: there are %s" % (
                name, DISTRIBUTION_NAMES))
    out = os.path.abspath(args.out)
    jobs = args.jobs
    givens = list(dict.fromkeys(combinations(axes)))
    shares = rho.shares(givens)
    # The points are checked along with the program's own probes (with rho,
    # the points without it first: their saturation rate gives the load).
    checks = program.identify(jobs, rho.bases(givens) if shares else givens)
    check_columns(program, [c for c in args.columns.split(",") if c])
    if shares:
        givens, derived = rho.loads_of(program, axes, checks, args, out)
        checks = program.check_all(givens, jobs)
        points = checked_points(program, axes, checks, args.allow_warnings, derived)
    else:
        points = checked_points(program, axes, checks, args.allow_warnings)

    claim_format(out)
    convert(out, program, jobs)
    remove_stale_temporaries(out)
    records, corrupt = read_segments(os.path.join(out, "runs"))
    set_aside(corrupt)
    if args.accept_program:
        others = sorted({r["program"].get("id") for r in records} - {program.id, None})
        if others:
            accept_programs(out, [[other, program.id] for other in others])
            sys.stderr.write("vant-sweep: counting the runs of %s as runs of %s\n" % (
                ", ".join(others), program.id))
    find = accepted_groups(out)
    mine = find(program.id)

    def complete(record):
        return ((not args.stations or record.get("stations"))
                and all(d in record.get("distributions", {}) for d in distributions)
                and (not args.rerun_incomplete or
                     all(m in record["columns"] for m in program.measures))
                and record_fault(record) is None)
    have, stale = set(), {}
    for (key, seed, group), record in best_records(records, find).items():
        if group != mine:
            stale.setdefault((key, seed), []).append(record)
        elif complete(record):
            have.add((key, seed))
    everything = [Run(point, seed) for point in points for seed in seeds]
    todo = [run for run in everything if (run.point.key, run.seed) not in have]
    stale_here = {(r.point.key, r.seed) for r in todo} & set(stale)
    if stale_here and not args.rerun_stale:
        others = sorted({r["program"].get("id") for i in stale_here for r in stale[i]})
        raise SweepError("%d runs of this sweep in %s were made by another program (%s), not by "
                         "%s (%s): --rerun-stale runs them again, --accept-program counts "
                         "that program as this one" % (
                             len(stale_here), out, ", ".join(others), program.path,
                             program.id))
    if stale_here:
        drop_records(out, lambda r: (r["key"], r["seed"]) in stale_here and
                     find(r["program"].get("id")) != mine)
    sys.stderr.write("vant-sweep: %d points x %d seeds = %d runs, %d cached, %d to run\n" % (
        len(points), len(seeds), len(everything), len(everything) - len(todo), len(todo)))
    write_plan(out, plan_text(identity(program.defaults),
                              [n for axis in axes for n in axis.names], program.id, points,
                              seed_intervals(seeds)))
    job = local.Job(program, args.timeout, args.stations, distributions,
                    strict=not args.allow_warnings)
    if args.slurm:
        from . import slurm  # only a Slurm sweep reads it
        return slurm.submit(args, out, job, todo)
    if not todo:
        return 0
    failures = local.run_locally(out, job, todo, jobs, not args.quiet)
    warn_few_frames(out, points)
    if failures:
        sys.stderr.write("vant-sweep: %d of %d runs failed; run again to retry them\n" % (
            len(failures), len(todo)))
        return 1
    return 0
