"""vant-sweep: run Vant over a grid of parameters x seeds, cache every run,
aggregate the replications with confidence intervals, export and plot them.

  vant-sweep run nn=5,10,20 B=6000000,54000000 time=10 --seeds 1..10 [-j N] [--slurm]
  vant-sweep run nn=10 --zip B=6000000,54000000 --zip DATA=1000,12000 --seeds 1..10
  vant-sweep run nn=20 rho=0.1..1.2:0.1 time=20 --seeds 1..5 --distribution sojourn
  vant-sweep aggregate [--model] [--columns S,Pc_node,T,t_coll] [-o FILE]
  vant-sweep export [--stations | --distribution delay] [--columns ...] -o FILE.csv
  vant-sweep plot --x nn --y S [--lines B[,basic]] [--facet DATA] [--residual] [-o FILE.png]
  vant-sweep plot --ccdf sojourn --where nn=20 --logy [-o FILE.pdf]
  vant-sweep list

A point is the full set of option values as vant takes them (defaults
included), as `vant check=1` prints them: nn=5, nn=05 and n=5 are one point,
and so are cw_min=16 and no cw_min at all. Every run stores every measure
vant can print; --columns picks them afterwards. Results live in OUT/runs/
as JSON-lines files, one record per (point, seed), each naming the program
that made it; runs of another program are never mixed in silently.
"""

import argparse
import importlib
import math
import os
import signal
import sys

from .errors import SweepError
from .grid import MAX_GRID_FILE_BYTES
from .report import DEFAULT_COLUMNS
from .store import host, umask

DEFAULT_MAX_RUNS = 100000


class Parser(argparse.ArgumentParser):
    """argparse, but a bad argument is one "Error: " line and exit 2."""

    def error(self, message):
        sys.stderr.write("Error: %s: %s (see %s -h)\n" % (self.prog, message, self.prog))
        sys.exit(2)


def positive_int(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError("'%s' is not a whole number" % text)
    if value < 1:
        raise argparse.ArgumentTypeError("%s is not a positive number" % text)
    return value


def positive_seconds(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError("'%s' is not a number of seconds" % text)
    if not value > 0 or not math.isfinite(value):
        raise argparse.ArgumentTypeError("%s is not a positive number of seconds" % text)
    return value


def level(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError("'%s' is not a confidence level such as 0.95" % text)
    if not 0 < value < 1:
        raise argparse.ArgumentTypeError("%s is not between 0 and 1" % text)
    return value


class Once(argparse.Action):
    """An option that may be given once: a second one is refused rather
    than replacing the first."""

    def __call__(self, parser, namespace, values, option_string=None):
        if getattr(namespace, self.dest) is not None:
            parser.error("%s is given twice (%s, then %s): name several parameters in one, "
                         "e.g. %s a,b" % (option_string, getattr(namespace, self.dest), values,
                                          option_string))
        setattr(namespace, self.dest, values)


CI_METHODS = ["t", "log", "bootstrap"]


def add_where(parser):
    parser.add_argument("--where", action="append", default=[], metavar="NAME=VALUE",
                        help="keep only points with this parameter value, compared as vant "
                             "reads it (6e6 is 6000000); repeat a name for either of several "
                             "values (a comma is part of a value)")


def add_ci(parser, what):
    parser.add_argument("--ci", type=level, default=0.95,
                        help="confidence level of %s (default: 0.95)" % what)
    parser.add_argument("--ci-method", choices=CI_METHODS, default="t",
                        help="t: the Student-t half-width (_ci95); log: Cox's interval on the "
                             "logarithm, bootstrap: the bootstrap over runs (_lo95 and _hi95; "
                             "both stay positive for a positive measure). Default: t")


def default_jobs():
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def add_out(parser):
    parser.add_argument("--out", default="sweep", help="result folder (default: sweep)")


def add_run(commands):
    run = commands.add_parser("run", help="run every (point, seed) that is not cached yet")
    run.add_argument("grid", nargs="*", metavar="NAME=VALUES",
                     help="a vant option with comma-separated values or ranges A..B[:STEP]; "
                          "an option whose value is a list (topology, loads: vant list=options "
                          "says which) takes it whole, commas included, and is given once per "
                          "value; NAME:=VALUE passes any value whole; "
                          "rho=0.1..1.2:0.1 sets load to that share of the saturation rate")
    run.add_argument("--zip", action="append", default=[], metavar="NAME=VALUES",
                     help="an axis whose values pair in order with those of the other --zip "
                          "axes, instead of multiplying (repeatable)")
    run.add_argument("--grid-file", help="file with more NAME=VALUES items ('#' comments, "
                     "'--zip NAME=VALUES' too, at most %d bytes)" % MAX_GRID_FILE_BYTES)
    run.add_argument("--seeds", required=True, help="seeds, e.g. 1..10 or 1,2,7")
    add_out(run)
    run.add_argument("-j", "--jobs", type=positive_int, default=0,
                     help="parallel local runs and checks (default: every core this process "
                          "may use)")
    run.add_argument("--vant", help="the simulator (default: build/vant, else vant on PATH)")
    run.add_argument("--timeout", type=positive_seconds, default=0, metavar="SECONDS",
                     help="kill a run (and all it started) after this long; it counts as "
                          "failed. Also bounds the program's probes (default: no limit for "
                          "runs, 60 s for probes)")
    run.add_argument("--max-runs", type=positive_int, default=DEFAULT_MAX_RUNS,
                     help="refuse a sweep of more runs than this (default: %(default)s)")
    run.add_argument("--stations", action="store_true",
                     help="keep the station rows too (pdf_nodes=1), for export --stations")
    run.add_argument("--distribution", action="append", default=[],
                     metavar="delay|idle|sojourn",
                     help="keep a distribution too (pdf_delay=1, pdf_idle=1, pdf_sojourn=1), "
                          "for export --distribution and plot --ccdf (repeatable)")
    run.add_argument("--allow-warnings", action="store_true",
                     help="run the points whose check=1 warns, as vant reads them")
    run.add_argument("--rerun-stale", action="store_true",
                     help="run again the cached runs that another program made")
    run.add_argument("--accept-program", action="store_true",
                     help="count the cached runs of other programs as runs of this one")
    run.add_argument("--rerun-incomplete", action="store_true",
                     help="run again the cached runs that lack a measure this program prints")
    run.add_argument("--columns", default=",".join(DEFAULT_COLUMNS),
                     help="columns that the Slurm aggregation job aggregates (every run stores "
                          "every measure; default: %(default)s)")
    run.add_argument("-q", "--quiet", action="store_true", help="no progress bar")
    slurm = run.add_argument_group("Slurm")
    slurm.add_argument("--slurm", action="store_true",
                       help="submit a job array plus an aggregation job instead of running")
    slurm.add_argument("--throttle", type=positive_int, default=0,
                       help="at most N array tasks at once (sbatch --array=...%%N)")
    slurm.add_argument("--per-task", type=positive_int, default=0,
                       help="runs per array task (default: enough for at most 1000 tasks)")
    slurm.add_argument("--sbatch-option", action="append", default=[],
                       help="extra sbatch options, e.g. '--partition=short' (repeatable)")
    slurm.add_argument("--wait", action="store_true", help="wait until the jobs have ended")
    slurm.add_argument("--model", action="store_true", help="aggregation job adds vant-model")
    slurm.add_argument("--vant-model", help="the model program, for --model and for rho= "
                       "(default: build/vant-model)")


def add_plot(commands):
    plot = commands.add_parser("plot", help="one column against a parameter, PNG, PDF or SVG")
    plot.add_argument("input", nargs="?", help="an aggregate CSV (default: the runs of --out)")
    add_out(plot)
    plot.add_argument("--x", help="parameter on the x axis, e.g. nn")
    plot.add_argument("--y", default="S", help="column on the y axis (default: S)")
    plot.add_argument("--lines", action=Once,
                      help="one line per value of this parameter, e.g. B, or per pair of "
                           "values of two, e.g. cw_min,basic")
    plot.add_argument("--facet", action=Once,
                      help="one panel per value of this parameter, e.g. B")
    add_where(plot)
    plot.add_argument("--label", action="append", default=[], metavar="NAME=VALUE:TEXT",
                      help="legend and caption text for a value, e.g. basic=0:RTS/CTS")
    plot.add_argument("--model", action="store_true",
                      help="without an input file: add the model (dashed, where it applies)")
    plot.add_argument("--vant-model", help="the model program (default: build/vant-model)")
    plot.add_argument("--residual", action="store_true",
                      help="a panel below: simulation minus model, with the interval")
    add_ci(plot, "the bars")
    plot.add_argument("--logx", action="store_true", help="logarithmic x axis")
    plot.add_argument("--logy", action="store_true", help="logarithmic y axis")
    plot.add_argument("--ccdf", metavar="delay|idle|sojourn",
                      help="draw P(value >= x) of a distribution the runs kept, per point "
                           "(--logy for a logarithmic y axis)")
    plot.add_argument("--ymin", default="0",
                      help="bottom of the y axis (default: 0; 'auto' follows the data)")
    plot.add_argument("--title")
    plot.add_argument("--xlabel")
    plot.add_argument("--ylabel")
    plot.add_argument("-o", "--output", default="sweep.png", help="PNG, PDF or SVG file")


def build_parser():
    doc = __doc__
    parser = Parser(prog="vant-sweep", description=doc.split("\n\n")[0],
                    formatter_class=argparse.RawDescriptionHelpFormatter,
                    epilog=doc.split("\n\n", 1)[1])
    commands = parser.add_subparsers(dest="command", required=True, parser_class=Parser,
                                     metavar="{run,aggregate,export,plot,list}")
    add_run(commands)
    aggregate = commands.add_parser("aggregate", help="one CSV row per grid point")
    add_out(aggregate)
    aggregate.add_argument("--columns", default=",".join(DEFAULT_COLUMNS),
                           help="stored columns to aggregate (default: %(default)s)")
    aggregate.add_argument("--model", action="store_true",
                           help="add vant-model's prediction (model_...) where it applies")
    aggregate.add_argument("--vant-model", help="the model program (default: build/vant-model)")
    aggregate.add_argument("--mixed", action="store_true",
                           help="pool the runs of different programs instead of refusing")
    add_ci(aggregate, "the intervals (0.99 writes _ci99)")
    add_where(aggregate)
    aggregate.add_argument("-o", "--output", help="CSV file (default: standard output)")

    export = commands.add_parser("export", help="one CSV row per run (or per station or bin)")
    add_out(export)
    export.add_argument("--stations", action="store_true",
                        help="one row per station per run (the runs need run --stations)")
    export.add_argument("--distribution", metavar="delay|idle|sojourn",
                        help="one row per bin per run (the runs need run --distribution)")
    export.add_argument("--columns", help="report columns to write (default: all stored)")
    add_where(export)
    export.add_argument("-o", "--output", help="CSV file (default: standard output)")
    add_plot(commands)
    listing = commands.add_parser("list", help="what a result folder holds")
    add_out(listing)

    task = commands.add_parser("_task")  # one Slurm array task; not listed
    task.add_argument("tasks")
    task.add_argument("index", type=int)
    return parser


# Each command's module is imported when the command runs: a sweep of short
# runs should not pay for reading the plotting and aggregation code.
HANDLERS = {"run": ("sweep", "command_run"), "aggregate": ("aggregate", "command_aggregate"),
            "export": ("export", "command_export"), "plot": ("plot", "command_plot"),
            "list": ("results", "command_list"), "_task": ("slurm", "command_task")}


def handler(command):
    module, name = HANDLERS[command]
    return getattr(importlib.import_module("." + module, __package__), name)


def main(argv=None):
    parser = build_parser()
    args, extra = parser.parse_known_args(argv)
    # Grid items may come after options (nn=2..6 --zip B=... time=10).
    if extra and args.command == "run" and all("=" in e and not e.startswith("-")
                                               for e in extra):
        args.grid += extra
    elif extra:
        parser.error("unrecognized arguments: %s" % " ".join(extra))
    umask()  # read before any thread starts
    host()
    if getattr(args, "jobs", None) == 0:
        args.jobs = default_jobs()
    if args.command == "plot" and not args.x and not args.ccdf:
        sys.stderr.write("Error: vant-sweep plot: --x is required (or --ccdf)\n")
        return 2
    try:
        return handler(args.command)(args)
    except SweepError as error:
        sys.stderr.write("Error: %s\n" % error)
        return error.code
    except KeyboardInterrupt:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        sys.stderr.write("\nvant-sweep: interrupted; run again to finish the sweep\n")
        return 130
    except BrokenPipeError:
        sys.stderr.close()
        return 1
    except Exception as error:  # never a traceback for the user
        if os.environ.get("VANT_SWEEP_DEBUG"):
            raise
        sys.stderr.write("Error: vant-sweep failed unexpectedly: %s: %s (VANT_SWEEP_DEBUG=1 "
                         "shows where)\n" % (type(error).__name__, error))
        return 1
