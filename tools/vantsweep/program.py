"""The simulator as the sweep sees it: where it is, what it is (banner plus a
digest of short fixed runs), which measures it prints, and what each point
means to it. Point values come from the program itself (`vant check=1`,
which parses, derives and validates as a run would and prints every
effective value), never from a copy of its parsing rules."""

import hashlib
import os
import re
import shlex
import shutil
import signal
import subprocess
import threading
from typing import NamedTuple, Optional

from .errors import FailError, SweepError
from .grid import Point, point_key
from .report import ReportError, parse_columns, parse_report, use_columns

HERE = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
REPO = os.path.dirname(HERE)

# Options that the sweep sets itself or that change the shape of vant's
# output; a grid may not set them.
RESERVED = {"seed", "debug", "csv", "stats", "shownode", "pdf_nodes", "pdf_idle", "pdf_delay",
            "pdf_sojourn", "check", "strict", "list"}
# Options that say nothing about the simulated system: left out of a point's
# identity. (What an optfile sets is in it.)
NOT_IDENTITY = RESERVED | {"optfile", "show_hidden"}
INSTEAD = {"seed": "give the seeds with --seeds",
           "pdf_nodes": "run --stations keeps the station rows",
           "pdf_idle": "run --distribution idle keeps the idle distribution",
           "pdf_delay": "run --distribution delay keeps the service-time distribution",
           "pdf_sojourn": "run --distribution sojourn keeps the sojourn distribution",
           "stats": "every run keeps every measure; --columns picks them afterwards"}
# How long a probe (banner, fingerprint, check) may take without --timeout.
PROBE_TIMEOUT = 60
# Short seeded runs whose output identifies what a program computes: basic and
# RTS/CTS access, both fading models, a topology, no-ACK access, retry limits
# with the zero offset, Atheros timing, station rows and the idle distribution.
FINGERPRINT_RUNS = [
    ["nn=5", "time=0.05", "seed=1"],
    ["nn=20", "B=54000000", "basic=0", "time=0.02", "seed=2"],
    ["nn=4", "rssi_typ=1", "rssi_min=-90", "rssi_max=-70", "time=0.02", "seed=3"],
    ["nn=4", "rssi_typ=2", "rssi_avg=-75", "B=24000000", "time=0.02", "seed=4"],
    ["topology=0:1:2,3:4", "time=0.02", "seed=5"],
    ["nn=6", "L=20", "time=0.02", "seed=6"],
    ["nn=8", "retry_limit=2", "offset_cw=0", "cw_min=8", "time=0.02", "pdf_nodes=1", "seed=7"],
    ["nn=3", "ath_real=1", "ct_ack_rate=1", "DATA=12000", "APP=200", "time=0.02", "pdf_idle=1",
     "seed=8"],
]
INTEGER = re.compile(r"[+-]?[0-9]+")
FLOAT = re.compile(r"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")


def find_program(explicit, name):
    if explicit:
        return os.path.abspath(explicit) if os.sep in explicit else explicit
    built = os.path.join(REPO, "build", name)
    if os.access(built, os.X_OK):
        return built
    return name


CURRENT = []  # the vant process a worker is waiting for


def run_group(command, timeout, track=False):
    """Runs a command in a process group of its own and waits for it, at most
    `timeout` seconds (None: no limit). A timeout or an interruption kills
    the whole group, so nothing it started lives on; the exception then goes
    on (subprocess.TimeoutExpired for the timeout). OSError when it cannot
    start. `track` keeps the process in CURRENT meanwhile, for a worker that
    is told to stop. -> (exit code, stdout, stderr) as text."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               stdin=subprocess.DEVNULL, start_new_session=True)
    if track:
        CURRENT[:] = [process]
    try:
        stdout, stderr = process.communicate(timeout=timeout)
    except BaseException:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except OSError:
            pass
        process.communicate()
        raise
    finally:
        if track:
            CURRENT[:] = []
    return process.returncode, stdout.decode(errors="replace"), stderr.decode(errors="replace")


def capture(command, timeout=PROBE_TIMEOUT):
    """Runs a short query of a program, killed whole when it hangs."""
    try:
        code, stdout, stderr = run_group(command, timeout)
    except OSError as error:
        raise SweepError("cannot run %s: %s" % (command[0], error.strerror))
    except subprocess.TimeoutExpired:
        raise FailError("%s did not answer within %g s" % (shlex.join(command), timeout))
    return subprocess.CompletedProcess(command, code, stdout, stderr)


def read_columns(path, timeout=PROBE_TIMEOUT):
    """The columns of the program's report, as `vant list=columns` lists
    them (report.Column each, in the order printed), or None when the
    program cannot be run or does not list them (an older vant)."""
    try:
        done = capture([path, "list=columns"], timeout)
        return parse_columns(done.stdout) if done.returncode == 0 else None
    except (SweepError, ReportError):
        return None


def parallel_map(function, items, workers):
    """[function(item) for item in items], on up to `workers` threads (the
    probes wait on programs, not on the interpreter). The first exception,
    in the order of the items, is raised once every thread is done."""
    items = list(items)
    results = [None] * len(items)
    errors = [None] * len(items)
    next_index = iter(range(len(items)))
    lock = threading.Lock()

    def work():
        while True:
            with lock:
                index = next(next_index, None)
            if index is None:
                return
            try:
                results[index] = function(items[index])
            except BaseException as error:  # handed to the caller below
                errors[index] = error
    threads = [threading.Thread(target=work) for _ in range(max(1, min(workers, len(items))))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for error in errors:
        if error is not None:
            raise error
    return results


def float_text(value):
    """Shortest text that gives the same double: 10 not 10.0, 1e-05."""
    text = repr(value)
    return text[:-2] if text.endswith(".0") else text


def canonical(text):
    """A printed value as one text per stored value: the program prints
    floats with %.17g, kept here as the shortest text of the same double."""
    if FLOAT.fullmatch(text) and not INTEGER.fullmatch(text):
        return float_text(float(text))
    return text


class Check(NamedTuple):
    """What `vant check=1` says about one point's options."""
    given: tuple
    values: dict            # every option's effective value, in help order
    messages: list          # its Warning:/Error: lines
    refused: bool           # an Error: or a non-zero exit


def parse_check(stdout):
    """check=1's standard output -> {name: value}; None when it is not that."""
    values = {}
    for line in stdout.splitlines():
        name, equals, value = line.partition("=")
        if not equals or not name or " " in name:
            return None
        values[name] = value
    return values if "check" in values else None


def check_arguments(given):
    return ["check=1"] + ["%s=%s" % pair for pair in given]


def read_check(given, done):
    """A point's check=1 answer -> Check."""
    messages = [line for line in done.stderr.splitlines() if line.strip()]
    values = parse_check(done.stdout) if done.returncode == 0 else None
    refused = values is None or any(m.startswith("Error:") for m in messages)
    return Check(tuple(given), values or {}, messages, refused)


class OptionRow(NamedTuple):
    """One line of `vant list=options`."""
    name: str
    kind: str        # the type letter: b, i, f, s, c
    takes_list: bool  # its value is a list, taken whole (topology, stats, loads)
    hidden: bool
    default: str
    synonyms: tuple


def parse_options(stdout):
    """`vant list=options` -> [OptionRow]; None when it is not that (a
    program that does not know list=)."""
    rows = []
    for line in stdout.splitlines():
        fields = line.split("\t")
        if len(fields) != 6 or fields[2] not in ("list", "value") or \
                fields[3] not in ("hidden", "shown") or not fields[0]:
            return None
        rows.append(OptionRow(fields[0], fields[1], fields[2] == "list", fields[3] == "hidden",
                              fields[4], tuple(s for s in fields[5].split(",") if s)))
    return rows or None


class Program:
    """vant: its path, banner, identity and measures, and the checks of points."""

    def __init__(self, path, timeout=None):
        self.path = path
        self.timeout = timeout or PROBE_TIMEOUT
        self.id = None
        self.sha256 = ""
        self.banner = ""
        self.measures = []
        resolved = path if os.sep in path else shutil.which(path)
        if resolved:
            try:
                with open(resolved, "rb") as handle:
                    self.sha256 = hashlib.sha256(handle.read()).hexdigest()
            except OSError:
                pass

    def capture(self, arguments):
        return capture([self.path] + arguments, self.timeout)

    def list_options(self):
        """The names (synonyms too) of the options whose value is a list,
        taken whole, as the program lists its options."""
        done = self.capture(["list=options"])
        rows = parse_options(done.stdout) if done.returncode == 0 else None
        if rows is None:
            raise FailError("%s does not list its options (list=options), so the grid's "
                            "commas cannot be read: give a value with a comma whole with "
                            "NAME:=VALUE, one item per value" % self.path)
        return frozenset(name for row in rows if row.takes_list
                         for name in (row.name,) + row.synonyms)

    def identify(self, jobs, givens=()):
        """Banner, defaults, measures and identity, and check=1 of each of
        `givens` (the points of a sweep), the probes all in parallel: the
        identity is the banner plus a digest of the fingerprint runs'
        output, so a rebuild that computes the same results keeps it.
        -> the Check of each of `givens`."""
        # The measures it prints when stats= names them, from its own list.
        columns = read_columns(self.path, self.timeout) or []
        use_columns(columns)
        named = [column.name for column in columns if column.named]
        probes = ([["-h"], ["check=1"]] + [args + ["debug=1"] for args in FINGERPRINT_RUNS]
                  + [["time=0.001", "seed=1", "debug=1", "stats=" + ",".join(named)]])
        checks = [check_arguments(given) for given in givens]
        done = parallel_map(self.capture, probes + checks, jobs)
        done, checked = done[:len(probes)], done[len(probes):]
        lines = [line.strip() for line in done[0].stdout.splitlines() if line.strip()]
        self.banner = lines[0] if lines else ""
        defaults = parse_check(done[1].stdout)
        if defaults is None or done[1].returncode != 0:
            raise FailError("%s does not answer check=1 with its options; is it a vant that "
                            "knows check=1?" % self.path)
        if "seed" not in defaults:
            raise FailError("%s has no seed option, so its runs cannot be repeated" % self.path)
        self.defaults = defaults
        digest = hashlib.sha256()
        for args, answer in zip(FINGERPRINT_RUNS, done[2:]):
            digest.update(("%s\0%d\0%s\0" % (" ".join(args), answer.returncode,
                                             answer.stdout)).encode())
        self.id = "%s #%s" % (self.banner, digest.hexdigest()[:12])
        try:
            base = parse_report(done[2].stdout).columns
        except ReportError:
            raise FailError("%s prints no report for %s" % (
                self.path, " ".join(FINGERPRINT_RUNS[0])))
        # Every measure it can print: its row, then those it prints when
        # stats= names them (none from a program that lists no columns).
        try:
            extras = parse_report(done[-1].stdout).columns if named else []
        except ReportError:
            extras = []
        self.measures = base + extras
        return [read_check(given, answer) for given, answer in zip(givens, checked)]

    def record(self):
        return {"id": self.id, "banner": self.banner, "sha256": self.sha256, "path": self.path}

    def check_all(self, givens, jobs):
        """check=1 for each distinct point, in parallel."""
        answers = parallel_map(self.capture, [check_arguments(g) for g in givens], jobs)
        return [read_check(given, answer) for given, answer in zip(givens, answers)]

    def reserved_set(self, check):
        """The reserved options that a point's options change (through a
        synonym, say): they would change the shape of the output."""
        return [name for name in RESERVED if name in self.defaults and name in check.values
                and check.values[name] != self.defaults[name]]


def identity(values):
    """A point's identity: every effective value but those of NOT_IDENTITY."""
    return {name: canonical(value) for name, value in values.items()
            if name not in NOT_IDENTITY}


def make_point(check, swept, derived=None):
    """A point from its check; `derived` adds values that are no option of
    the program (rho) to its parameters, not to its identity."""
    params = identity(check.values)
    key = point_key(params)
    if derived:
        params = dict(params, **derived)
    return Point(check.given, params, key, tuple(swept))


def reserved_refusal(name):
    return SweepError("option '%s' is set by the sweep itself and cannot be swept: %s" % (
        name, INSTEAD.get(name, "the sweep reads vant's CSV report itself")))


def failed_check_text(check: Check, allow_warnings: bool) -> Optional[str]:
    """The lines that report a point whose check warns or refuses."""
    if not check.messages and not check.refused:
        return None
    if allow_warnings and not check.refused:
        return None
    where = " ".join("%s=%s" % pair for pair in check.given) or "(defaults)"
    messages = check.messages or ["no option values on standard output"]
    return "\n".join("vant-sweep: %s: %s" % (where, message) for message in messages)
