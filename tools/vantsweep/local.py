"""Running on this machine: a pool of forked worker processes that take
batches of runs, start the simulations, read and check their reports
themselves, and answer with one JSON line per batch, so that starting and
reading the simulations is spread over the cores rather than done by one
interpreter."""

import datetime
import json
import os
import selectors
import shlex
import signal
import subprocess
import sys
import time

from .errors import require
from .program import CURRENT, run_group
from .report import DISTRIBUTIONS, ReportError, parse_report, run_warnings
from .store import Batches, WriteError, host


class Job:
    """The runs of one sweep: their commands, and how their output becomes
    records."""

    def __init__(self, program, timeout, stations, distributions, strict=True):
        self.program = program
        self.timeout = timeout
        self.stations = stations
        self.distributions = list(distributions)
        self.strict = strict

    def setup(self):
        """What a worker needs to complete a run's command and check its
        report; it gets this once, not with every run."""
        # No strict=1: the points' checks refused every input that warns
        # (unless --allow-warnings), and a run beyond saturation, which
        # strict=1 would refuse after the run, is kept and marked.
        suffix = ["debug=1", "stats=" + ",".join(self.program.measures)]
        if self.stations:
            suffix.append("pdf_nodes=1")
        suffix += ["%s=1" % DISTRIBUTIONS[name][0] for name in self.distributions]
        return {"measures": self.program.measures, "stations": self.stations,
                "distributions": self.distributions, "timeout": self.timeout,
                "suffix": suffix, "strict": self.strict}

    def head(self, given, seed):
        """A run's own part of its command: the program, the grid's options
        and the seed. vant takes the first occurrence of an option: the grid
        cannot clash with the sweep's own options, which it may not set."""
        return ([self.program.path] + ["%s=%s" % tuple(pair) for pair in given]
                + ["seed=%d" % seed])

    def command(self, given, seed):
        if not hasattr(self, "_suffix"):
            self._suffix = self.setup()["suffix"]
        return self.head(given, seed) + self._suffix

    def record(self, run, report, elapsed):
        point = run.point
        record = {"key": point.key, "seed": run.seed, "params": point.params,
                  "given": [list(p) for p in point.given], "swept": list(point.swept),
                  "command": self.command(point.given, run.seed),
                  "program": self.program.record(), "host": host(),
                  "finished": datetime.datetime.now().isoformat(timespec="seconds"),
                  "elapsed": round(elapsed, 6), "columns": self.program.measures,
                  "values": report["values"]}
        if report.get("stations"):
            record["stations"] = report["stations"]
        if report.get("distributions"):
            record["distributions"] = report["distributions"]
        if report.get("beyond_saturation"):
            record["beyond_saturation"] = True
        return record


def run_one(command, setup):
    """One simulation, killed with everything it started when it takes
    longer than the timeout. -> [True, report, elapsed] or [False, why];
    the report a dict of its values, station rows and distributions."""
    started = time.time()
    timeout = setup["timeout"]
    try:
        code, stdout, stderr = run_group(command, timeout or None, track=True)
    except OSError as error:
        return [False, error.strerror]
    except subprocess.TimeoutExpired:
        return [False, "killed after %g s (--timeout)" % timeout]
    elapsed = time.time() - started
    stderr = stderr.rstrip()
    if code != 0:
        why = "exit code %d" % code
        return [False, "%s\n%s" % (why, stderr) if stderr else why]
    try:
        report = parse_report(stdout, setup["measures"], setup["stations"],
                              setup["distributions"])
    except ReportError as error:
        return [False, "the report does not parse: %s" % error]
    beyond, others = run_warnings(stderr)
    if others and setup.get("strict", True):
        return [False, "it warned, as its point's check did not:\n%s" % "\n".join(others)]
    # Its columns are the measures, as parse_report has checked: they need
    # not travel back with every run.
    answer = {"values": report.values}
    if report.stations:
        answer["stations"] = report.stations
    if report.distributions:
        answer["distributions"] = report.distributions
    if beyond:
        answer["beyond_saturation"] = True
    return [True, answer, elapsed]


def worker_loop(requests, answers, setup):
    """A worker process: reads batches of runs (one JSON line each), runs
    them one after another, answers with one JSON line of results."""
    # The main process decides about Ctrl-C; a worker that is told to stop
    # takes its simulation (and whatever that started) with it.
    signal.signal(signal.SIGINT, signal.SIG_IGN)

    def stop(*_):
        for process in CURRENT:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except OSError:
                pass
        os._exit(1)
    signal.signal(signal.SIGTERM, stop)
    try:
        with os.fdopen(requests, "rb") as stream, os.fdopen(answers, "wb") as reply:
            for line in stream:
                results = [[index] + run_one(head + setup["suffix"], setup)
                           for index, head in json.loads(line)]
                reply.write(json.dumps(results).encode() + b"\n")
                reply.flush()
    except BaseException:
        os._exit(1)
    os._exit(0)


class Workers:
    """The pool of forked worker processes."""

    def __init__(self, count, setup):
        self.workers = []
        for _ in range(count):
            down, up = os.pipe(), os.pipe()
            pid = os.fork()
            if pid == 0:
                for worker in self.workers:
                    os.close(worker["send"])
                    worker["receive"].close()
                os.close(down[1])
                os.close(up[0])
                worker_loop(down[0], up[1], setup)
            os.close(down[0])
            os.close(up[1])
            self.workers.append({"pid": pid, "send": down[1], "batch": None,
                                 "receive": os.fdopen(up[0], "rb")})

    def run(self, batches):
        """Yields the results of every batch as they come in; a worker that
        dies fails the runs of its batch, if it had one."""
        chooser = selectors.DefaultSelector()
        queue = list(reversed(batches))
        alive = list(self.workers)

        def give(worker):
            worker["batch"] = queue.pop() if queue else None
            if worker["batch"] is not None:
                try:
                    os.write(worker["send"], json.dumps(worker["batch"]).encode() + b"\n")
                except OSError:
                    pass  # it died; its end of file comes next
        for worker in alive:
            chooser.register(worker["receive"], selectors.EVENT_READ, worker)
            give(worker)
        while any(w["batch"] is not None for w in alive):
            for key, _ in chooser.select():
                worker = key.data
                line = worker["receive"].readline()
                if not line:
                    chooser.unregister(worker["receive"])
                    alive.remove(worker)
                    if worker["batch"] is not None:
                        yield [[index, False, "the worker process running it died"]
                               for index, _ in worker["batch"]]
                    if not alive:
                        yield from ([[i, False, "no worker process left"] for i, _ in b]
                                    for b in reversed(queue))
                        return
                    continue
                give(worker)
                yield json.loads(line)
        chooser.close()

    def stop(self, kill=False):
        for worker in self.workers:
            try:
                os.close(worker["send"])
            except OSError:
                pass
            if kill:
                try:
                    os.kill(worker["pid"], signal.SIGTERM)
                except OSError:
                    pass
        for worker in self.workers:
            try:
                os.waitpid(worker["pid"], 0)
            except ChildProcessError:
                pass
            worker["receive"].close()


def progress_bar(total, enabled, unit="run", description=None):
    if not enabled:
        return None
    tqdm = require("tqdm").tqdm
    # On a terminal the bar redraws in place; into a log it writes a line
    # now and then rather than thousands.
    tty = sys.stderr.isatty()
    return tqdm(total=total, file=sys.stderr, unit=unit, desc=description, dynamic_ncols=tty,
                ncols=None if tty else 80, mininterval=0.2 if tty else 30,
                smoothing=0.1)


def run_locally(out, job, todo, jobs, show_progress):
    """Runs `todo` (a list of Run) in the pool, writing the results in
    batches. -> the indexes of the runs that failed."""
    jobs = max(1, min(jobs, len(todo)))
    # Small batches keep every worker busy to the end; large enough that a
    # short run does not wait on the pool's messages.
    size = max(1, min(32, len(todo) // (jobs * 8)))
    setup = job.setup()
    work = [(i, job.head(run.point.given, run.seed)) for i, run in enumerate(todo)]
    batches = [work[i:i + size] for i in range(0, len(work), size)]
    workers = Workers(jobs, setup)  # forked before the progress bar starts a thread
    bar = progress_bar(len(todo), show_progress)
    say = (lambda text: bar.write(text, file=sys.stderr)) if bar else (
        lambda text: sys.stderr.write(text + "\n"))
    writer = Batches(os.path.join(out, "runs"))
    failures = []
    finished = False
    try:
        for results in workers.run(batches):
            for result in results:
                index, ok = result[0], result[1]
                if ok:
                    writer.add(job.record(todo[index], result[2], result[3]))
                else:
                    failures.append(index)
                    say("vant-sweep: run failed: %s\n%s" % (
                        shlex.join(work[index][1] + setup["suffix"]), result[2]))
                if bar:
                    bar.update(1)
                    if failures:
                        bar.set_postfix(failed=len(failures), refresh=False)
        finished = True
        writer.flush()
    finally:
        workers.stop(kill=not finished)
        if not finished:
            try:
                writer.flush()  # keep what is done
            except WriteError:
                pass
        if bar:
            bar.close()
    return failures
