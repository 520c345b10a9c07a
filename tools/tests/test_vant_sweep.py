#!/usr/bin/python3
"""Tests of tools/vant-sweep: runners, cache, aggregation, plots and a real
single-node Slurm cluster on loopback.

Run by CTest (see tools/CMakeLists.txt) or by hand:
  VANT_BINARY=build/vant VANT_MODEL_BINARY=build/vant-model \
    /usr/bin/python3 -m unittest discover -s tools/tests -v
"""

import csv
import json
import math
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

TOOLS = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
REPO = os.path.dirname(TOOLS)
SWEEP = os.path.join(TOOLS, "vant-sweep")
VANT = os.environ.get("VANT_BINARY", os.path.join(REPO, "build", "vant"))
VANT_MODEL = os.environ.get("VANT_MODEL_BINARY", os.path.join(REPO, "build", "vant-model"))
PYTHON = "/usr/bin/python3"


def sweep(*arguments, check=True, env=None):
    done = subprocess.run([PYTHON, SWEEP] + list(arguments), capture_output=True, text=True,
                          env=env)
    if check and done.returncode != 0:
        raise AssertionError("vant-sweep %s failed (%d):\n%s" % (
            " ".join(arguments), done.returncode, done.stderr))
    return done


def records(out):
    """Every result record under out/runs, in no particular order."""
    found = []
    folder = os.path.join(out, "runs")
    for name in os.listdir(folder):
        if name.endswith(".jsonl"):
            with open(os.path.join(folder, name)) as handle:
                found += [json.loads(line) for line in handle]
    return found


def cached_rows(out):
    """(swept options as a sorted tuple, seed) -> {column: value}."""
    return {(tuple(sorted(map(tuple, r["given"]))), r["seed"]): dict(zip(r["columns"],
                                                                          r["values"]))
            for r in records(out)}


def read_csv(path):
    with open(path) as handle:
        return list(csv.DictReader(handle))


def script(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w") as handle:
        handle.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)
    return path


def faulty(folder, rules):
    """vant behind a wrapper that spoils the runs holding an argument:
    {argument: "exit"} fails them, {argument: "COLUMN=TEXT"} prints TEXT as
    that column's value."""
    path = os.path.join(folder, "faulty")
    with open(path, "w") as handle:
        handle.write("""#!/usr/bin/python3
import subprocess, sys
rules = %r
done = subprocess.run([%r] + sys.argv[1:], capture_output=True, text=True)
lines = done.stdout.splitlines()
for argument, action in rules.items():
    if argument in sys.argv[1:] and "check=1" not in sys.argv:
        if action == "exit":
            sys.exit("Error: spoilt by the test")
        column, _, text = action.partition("=")
        names = [n.strip() for n in lines[-2].split(",")]
        values = [v.strip() for v in lines[-1].split(",")]
        values[names.index(column)] = text
        lines[-1] = ", ".join(values)
sys.stdout.write("".join(line + "\\n" for line in lines))
sys.stderr.write(done.stderr)
sys.exit(done.returncode)
""" % (rules, VANT))
    os.chmod(path, 0o755)
    return path


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="vant-sweep-test-")
        self.out = os.path.join(self.temp, "s")

    def tearDown(self):
        shutil.rmtree(self.temp, ignore_errors=True)

    def assertOneError(self, done, code, *texts):
        """A refusal: the exit code, one "Error: " line, no traceback."""
        self.assertEqual(done.returncode, code, done.stderr)
        errors = [line for line in done.stderr.splitlines() if line.startswith("Error: ")]
        self.assertEqual(len(errors), 1, done.stderr)
        self.assertNotIn("Traceback", done.stderr)
        for text in texts:
            self.assertIn(text, errors[0])


GRID = ["nn=2,4", "B=6000000,54000000", "time=0.2"]


class LocalRunnerTest(TempDirTest):
    def test_same_seed_gives_the_same_row_through_every_runner(self):
        serial = os.path.join(self.temp, "serial")
        parallel = os.path.join(self.temp, "parallel")
        sweep("run", *GRID, "--seeds", "3,4", "--out", serial, "-j", "1", "--vant", VANT)
        sweep("run", *GRID, "--seeds", "3..4", "--out", parallel, "-j", "4", "--vant", VANT)
        rows = cached_rows(serial)
        self.assertEqual(len(rows), 8)
        self.assertEqual(rows, cached_rows(parallel))
        # And the same as vant itself, by hand.
        direct = subprocess.run([VANT, "nn=4", "B=54000000", "time=0.2", "seed=4", "debug=1"],
                                capture_output=True, text=True, check=True).stdout
        header, values = [[v.strip() for v in line.split(",")] for line in direct.splitlines()]
        key = ((("B", "54000000"), ("nn", "4"), ("time", "0.2")), 4)
        self.assertEqual({c: rows[key][c] for c in header}, dict(zip(header, values)))

    def test_result_record_keeps_its_provenance(self):
        sweep("run", "nn=3", "time=0.1", "--seeds", "9", "--out", self.out, "--vant", VANT)
        [data] = records(self.out)
        self.assertEqual(data["command"][:5], [VANT, "nn=3", "time=0.1", "seed=9", "debug=1"])
        self.assertTrue(data["program"]["id"].startswith("Vant v"))
        self.assertEqual(len(data["program"]["sha256"]), 64)
        self.assertEqual(data["columns"][:3], ["nn", "B", "DATA"])
        # Every measure, those that stats= alone prints included.
        self.assertEqual(len(data["columns"]), 70)
        self.assertEqual(data["columns"][-17:], ["drops", "fairness", "airtime_fairness",
                                                 "delay", "delay_slots",
                                                 "delay_std", "delay_p50", "delay_p99",
                                                 "offered", "lost", "queue_empty", "sojourn",
                                                 "sojourn_std", "sojourn_p50", "sojourn_p99",
                                                 "queued", "queued_age"])
        self.assertEqual(len(data["columns"]), len(data["values"]))
        # The effective parameters, defaults and derived values included.
        self.assertEqual((data["params"]["nn"], data["params"]["cw_min"],
                          data["params"]["time"], data["params"]["L"]), ("3", "16", "0.1", "160"))

    def test_extending_the_seeds_runs_exactly_the_missing_runs(self):
        log = os.path.join(self.temp, "calls.log")
        wrapper = script(self.temp, "vant", 'echo "$*" >> %s\nexec %s "$@"\n' % (log, VANT))

        def runs_logged():
            with open(log) as handle:
                calls = [line.split() for line in handle if "debug=1" in line and
                         "nn=" in line and "-h" not in line]
            open(log, "w").close()
            return sorted(" ".join(a for a in call if not a.startswith(("debug", "stats",
                                                                          "strict")))
                          for call in calls if "time=0.1" in call)

        sweep("run", "nn=2,3", "time=0.1", "--seeds", "1..2", "--out", self.out,
              "--vant", wrapper)
        self.assertEqual(len(runs_logged()), 4)
        sweep("run", "nn=2,3", "time=0.1", "--seeds", "1..4", "--out", self.out,
              "--vant", wrapper)
        self.assertEqual(runs_logged(), [
            "nn=2 time=0.1 seed=3", "nn=2 time=0.1 seed=4",
            "nn=3 time=0.1 seed=3", "nn=3 time=0.1 seed=4"])
        # An interrupted sweep: a lost result is the only run repeated, and
        # the grid's order does not change a point's identity.
        folder = os.path.join(self.out, "runs")
        name = sorted(os.listdir(folder))[0]
        with open(os.path.join(folder, name)) as handle:
            lines = handle.readlines()
        with open(os.path.join(folder, name), "w") as handle:
            handle.writelines(lines[1:])
        sweep("run", "time=0.1", "nn=3,2", "--seeds", "1..4", "--out", self.out,
              "--vant", wrapper)
        self.assertEqual(len(runs_logged()), 1)
        sweep("run", "nn=2,3", "time=0.1", "--seeds", "1..4", "--out", self.out,
              "--vant", wrapper)
        self.assertEqual(runs_logged(), [])

    def test_spellings_that_vant_reads_alike_share_runs(self):
        sweep("run", "nn=5", "time=0.1", "--seeds", "1..2", "--out", self.out, "--vant", VANT)
        for grid in (["nn=05", "time=0.1"], ["nn=5", "time=0.10"], ["n=5", "time=1e-1"],
                     ["nn=5", "time=0.1", "cw_min=16"], ["nn=5", "W=16", "time=.1"]):
            done = sweep("run", *grid, "--seeds", "1..2", "--out", self.out, "--vant", VANT)
            self.assertIn("1 points x 2 seeds = 2 runs, 2 cached, 0 to run", done.stderr, grid)
        # Values that only look alike are points of their own.
        done = sweep("run", "nn=5", "time=0.1000001", "--seeds", "1", "--out", self.out,
                     "--vant", VANT)
        self.assertIn("0 cached, 1 to run", done.stderr)
        done = sweep("run", "nn=5,05,6", "time=0.1", "--seeds", "1..2", "--out", self.out,
                     "--vant", VANT)
        self.assertIn("2 points x 2 seeds = 4 runs, 2 cached, 2 to run", done.stderr)
        rows = read_csv_text(sweep("aggregate", "--out", self.out).stdout)
        self.assertEqual([(r["nn"], r["time"], r["n"]) for r in rows],
                         [("5", "0.1", "2"), ("5", "0.1000001", "1"), ("6", "0.1", "2")])

    def test_failed_runs_and_reports_that_do_not_check_are_named(self):
        program = faulty(self.temp, {"seed=2": "exit", "seed=3": "S=abc",
                                     "seed=4": "Pc_node=7.5", "seed=5": "frames=-2"})
        done = sweep("run", "nn=2", "time=0.1", "--seeds", "1..6", "--out", self.out,
                     "--vant", program, check=False)
        self.assertEqual(done.returncode, 1)
        for text in ["nn=2 time=0.1 seed=2 debug=1", "Error: spoilt by the test",
                     "S=abc is not a number", "Pc_node=7.5 is a probability outside 0..1",
                     "frames=-2 is a count below 0", "4 of 6 runs failed"]:
            self.assertIn(text, done.stderr)
        self.assertEqual(sorted(r["seed"] for r in records(self.out)), [1, 6])
        [row] = read_csv_text(sweep("aggregate", "--out", self.out, check=False).stdout)
        self.assertEqual((row["n"], row["planned"]), ("2", "6"))

    def test_points_come_from_the_program(self):
        # Values the program does not take as typed stop the sweep before
        # any run, each point once with the program's words.
        done = sweep("run", "nn=2,5abc", "cw_min=0,16", "--seeds", "1..50", "--out", self.out,
                     "--vant", VANT, check=False)
        self.assertOneError(done, 2, "3 of 4 points do not pass", "--allow-warnings")
        self.assertEqual(done.stderr.count("nn=5abc cw_min=16: Warning: option 'nn' took 5"), 1)
        self.assertEqual(done.stderr.count("cw_min' must be at least 1"), 2)
        self.assertFalse(os.path.exists(os.path.join(self.out, "runs")))
        done = sweep("run", "steps=1e6,2e6", "--seeds", "1", "--out", self.out, "--vant", VANT,
                     check=False)
        self.assertOneError(done, 2, "2 of 2 points")
        self.assertIn("took 1 from '1e6'", done.stderr)
        # --allow-warnings runs them as the program reads them: one point.
        done = sweep("run", "nn=5abc,5", "time=0.05", "--seeds", "1", "--out", self.out,
                     "--vant", VANT, "--allow-warnings")
        self.assertIn("1 points x 1 seeds", done.stderr)
        # A list option keeps its commas; export shows the effective values.
        sweep("run", "topology=0:1,2:3", "topology=0:1:2", "time=0.05", "--seeds", "1",
              "--out", self.out, "--vant", VANT)
        topologies = {r["params"]["topology"]: r["params"]["nn"] for r in records(self.out)
                      if r["params"]["topology"]}
        self.assertEqual(topologies, {"0:1,2:3": "4", "0:1:2": "3"})
        rows = read_csv_text(sweep("export", "--out", self.out, "--columns", "nn,S").stdout)
        self.assertEqual(sorted((r["topology"], r["nn"], r["out_nn"]) for r in rows
                                if r["topology"]), [("0:1,2:3", "4", "4"), ("0:1:2", "3", "3")])

    def test_the_program_says_which_options_take_a_list(self):
        # The README's loads example is one point, as vant reads it.
        sweep("run", "nn=5", "loads=0:100,1-4:500", "time=1", "--seeds", "1..2", "--out",
              self.out, "--vant", VANT)
        direct = subprocess.run([VANT, "nn=5", "loads=0:100,1-4:500", "time=1", "seed=1",
                                 "debug=1", "stats=offered"], capture_output=True, text=True,
                                check=True).stdout.splitlines()
        [run] = [r for r in records(self.out) if r["seed"] == 1]
        self.assertEqual(dict(zip(run["columns"], run["values"]))["offered"],
                         direct[-1].split(", ")[-1])
        self.assertEqual(len({r["key"] for r in records(self.out)}), 1)
        # An invalid list is refused once, before any run, as vant refuses it.
        done = sweep("run", "loads=0:1,0:2", "--seeds", "1", "--out", self.out, "--vant", VANT,
                     check=False)
        self.assertOneError(done, 2, "1 of 1 points do not pass")
        # A program that does not list its options: commas cannot be read,
        # and a grid without them does not need it.
        old = script(self.temp, "old", 'case "$*" in *list=*) exit 0;; esac\nexec %s "$@"\n'
                     % VANT)
        done = sweep("run", "nn=2,3", "--seeds", "1", "--out", self.out, "--vant", old,
                     check=False)
        self.assertOneError(done, 1, "does not list its options", "NAME:=VALUE")
        sweep("run", "nn=2", "time=0.05", "--seeds", "1", "--out", self.out, "--vant", old)

    def test_paired_axes_and_ranges(self):
        done = sweep("run", "nn=2..6:2", "--zip", "B=6000000,54000000", "--zip",
                     "DATA=1000,12000", "time=0.05", "--seeds", "1", "--out", self.out,
                     "--vant", VANT)
        self.assertIn("6 points x 1 seeds", done.stderr)
        pairs = {(dict(r["given"])["B"], dict(r["given"])["DATA"]) for r in records(self.out)}
        self.assertEqual(pairs, {("6000000", "1000"), ("54000000", "12000")})
        grid = os.path.join(self.temp, "pairs.grid")
        with open(grid, "w") as handle:
            handle.write("nn=2..6:2  # stations\n--zip B=6000000,54000000\n"
                         "--zip DATA=1000,12000\ntime=0.05\n")
        done = sweep("run", "--grid-file", grid, "--seeds", "1", "--out", self.out,
                     "--vant", VANT)
        self.assertIn("6 cached, 0 to run", done.stderr)
        listing = sweep("list", "--out", self.out).stdout
        for text in ["points: 6 (6 with runs)", "seeds: 1", "program: Vant v", "delay_p99",
                     "DATA: 1000, 12000"]:
            self.assertIn(text, listing)


class FaultTest(TempDirTest):
    """Bad input, other programs, hangs, a full disk, damaged results."""

    def test_bad_arguments_are_one_error_line(self):
        big = os.path.join(self.temp, "big.grid")
        with open(big, "w") as handle:
            handle.write("nn=" + "5," * 600000 + "5\n")
        quote = os.path.join(self.temp, "quote.grid")
        with open(quote, "w") as handle:
            handle.write("time=0.1\nnn='5\n")
        for arguments, message in [
                (["nnn=5,10"], "do not pass"),
                (["cw_mn=16"], "do not pass"),
                (["topolgy:=0:1,2"], "do not pass"),
                (["seed=1"], "set by the sweep"),
                (["pdf_delay=1"], "--distribution delay"),
                (["nodes_stats=1"], "run --stations"),
                (["nn=0..100000000000000000000"], "more than --max-runs"),
                (["--zip", "B=1,2", "--zip", "DATA=1"], "B has 2, DATA has 1"),
                (["--distribution", "nosuch"], "--distribution nosuch"),
                (["nn=1", "nn=2"], "given twice"),
                (["nn"], "not NAME=VALUES"),
                (["nn=5..1:0"], "step must be positive"),
                (["nn=5..1"], "empty range '5..1'"),
                (["nn=a..3"], "bad range"),
                (["--seeds", "5..1"], "empty range"),
                (["--seeds", "x"], "bad seed"),
                (["--seeds", "1-10"], "--seeds 1..10"),
                (["rho=0"], "a number above 0"),
                (["rho=0.1..1"], "needs a step"),
                (["rho=0.5", "load=3"], "cannot be swept together"),
                (["rho=0.5", "load=0"], "cannot be swept together"),
                (["rho=0.5", "rssi_typ=2"], "ideal channel"),
                (["--seeds", "4294967296"], "outside 0..4294967295"),
                (["-j", "-1"], "-j/--jobs"),
                (["-j", "many"], "-j/--jobs"),
                (["--timeout", "-1"], "--timeout"),
                (["--grid-file", quote], "quote.grid, line 2"),
                (["--grid-file", big], "larger than"),
                (["--grid-file", "/dev/zero"], "larger than"),
                (["--grid-file", os.path.join(self.temp, "none")], "cannot read grid file"),
                (["nn=1..1000", "cw_min=1..1000"], "more than --max-runs 100000"),
                (["--seeds", "0..4294967295"], "more than --max-runs"),
                (["nn=1..20", "--max-runs", "10"], "more than --max-runs 10"),
                (["--columns", "S,nosuch"], "column 'nosuch'"),
                (["queue=0"], "do not pass")]:
            seeds = [] if "--seeds" in arguments else ["--seeds", "1"]
            done = sweep("run", *arguments, *seeds, "--out", self.out, "--vant", VANT,
                         check=False)
            self.assertOneError(done, 2, message)
            if "queue=0" in arguments:  # refused: no hint that a flag would run it
                self.assertNotIn("--allow-warnings", done.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.out, "runs")))
        # Every other command too, for any bad argument.
        for arguments in (["aggregate", "--ci", "2"], ["export", "--distribution", "x"],
                          ["aggregate", "--ci-method", "z"], ["plot", "--where", "nn"],
                          ["plot", "--x", "nn", "--facet", "B", "--facet", "nn"],
                          ["plot", "--x", "nn", "--label", "basic"], ["plot"],
                          ["list", "--out", os.path.join(self.temp, "none")],
                          ["aggregate", "--out", os.path.join(self.temp, "none")]):
            self.assertOneError(sweep(*arguments, check=False), 2)

    def test_runs_of_a_changed_program_are_never_mixed_in(self):
        # Same banner and help, different results: the last value of every
        # report row gets a digit more.
        changed = script(self.temp, "changed", 'case "$*" in *-h*|*check=1*) exec %s "$@";; esac\n'
                         '%s "$@" | sed \'$s/$/1/\'\n' % (VANT, VANT))
        # A different file that computes the same: a rebuild without change.
        same = script(self.temp, "same", 'exec %s "$@"\n' % VANT)
        sweep("run", "nn=2,3", "time=0.1", "--seeds", "1..2", "--out", self.out, "--vant", VANT)
        done = sweep("run", "nn=2,3", "time=0.1", "--seeds", "1..2", "--out", self.out,
                     "--vant", same)
        self.assertIn("4 cached, 0 to run", done.stderr)
        done = sweep("run", "nn=2,3", "time=0.1", "--seeds", "1..3", "--out", self.out,
                     "--vant", changed, check=False)
        self.assertOneError(done, 2, "another program", "--rerun-stale", "--accept-program")
        self.assertEqual(len(records(self.out)), 4)
        # A new point alone is fine; the folder is then mixed.
        sweep("run", "nn=4", "time=0.1", "--seeds", "1", "--out", self.out, "--vant", changed)
        self.assertOneError(sweep("aggregate", "--out", self.out, check=False), 2,
                            "runs of 2 programs", "--mixed")
        self.assertEqual(len(read_csv_text(sweep("aggregate", "--out", self.out,
                                                 "--mixed").stdout)), 3)
        sweep("run", "nn=2,3", "time=0.1", "--seeds", "1..2", "--out", self.out,
              "--vant", changed, "--rerun-stale")
        ids = {r["program"]["id"] for r in records(self.out)}
        self.assertEqual(len(ids), 1)
        self.assertEqual(len(records(self.out)), 5)
        self.assertTrue(all(r["values"][-1].endswith("1") for r in records(self.out)))
        # Told that the programs are one, run and aggregate take both.
        sweep("run", "nn=5", "time=0.1", "--seeds", "1", "--out", self.out, "--vant", VANT)
        done = sweep("run", "nn=2,3,5", "time=0.1", "--seeds", "1", "--out", self.out,
                     "--vant", VANT, "--accept-program")
        self.assertIn("3 cached, 0 to run", done.stderr)
        sweep("aggregate", "--out", self.out)

    def test_a_hanging_run_is_killed_with_its_process_group(self):
        pids = os.path.join(self.temp, "pids")
        hang = script(self.temp, "hang", 'case "$*" in *"time=0.1 seed=2 "*)\n'
                      '  sleep 300 & echo $! > %s; wait;; esac\nexec %s "$@"\n' % (pids, VANT))
        done = sweep("run", "nn=3", "time=0.1", "--seeds", "1..3", "--out", self.out,
                     "--vant", hang, "--timeout", "1", check=False)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("\nkilled after 1 s (--timeout)", done.stderr)
        self.assertEqual(sorted(r["seed"] for r in records(self.out)), [1, 3])
        with open(pids) as handle:
            sleeper = int(handle.read())
        time.sleep(0.2)
        try:  # gone, or a zombie that nobody has reaped yet
            with open("/proc/%d/stat" % sleeper) as handle:
                self.assertEqual(handle.read().rsplit(")", 1)[1].split()[0], "Z")
        except FileNotFoundError:
            pass
        # --timeout bounds the program's probes too.
        mute = script(self.temp, "mute", 'case "$*" in -h) sleep 300;; esac\nexec %s "$@"\n'
                      % VANT)
        done = sweep("run", "nn=3", "--seeds", "1", "--out", self.out, "--vant", mute,
                     "--timeout", "1", check=False)
        self.assertOneError(done, 1, "did not answer within 1 s")

    def test_a_full_disk_leaves_no_partial_file(self):
        disk = os.path.join(self.temp, "disk")
        os.makedirs(disk)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", disk],
                                 capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a small tmpfs here (needs root); skipping the full "
                          "disk test")
        try:
            out = os.path.join(disk, "s")
            # A temporary file of a writer that was killed (-9) is cleared.
            os.makedirs(os.path.join(out, "runs"))
            stale = os.path.join(out, "runs", ".tmp-%s-999999999-x" % socket.gethostname())
            open(stale, "w").close()
            done = sweep("run", "nn=2..20", "time=0.05", "--seeds", "1..10", "--out", out,
                         "--vant", VANT, check=False)
            self.assertOneError(done, 1, "cannot write to %s" % out,
                                "No space left on device")
            self.assertEqual(os.listdir(os.path.join(out, "runs")), [])
            for folder, _, files in os.walk(out):
                for name in files:
                    self.assertGreater(os.path.getsize(os.path.join(folder, name)), 0, name)
        finally:
            subprocess.run(["umount", disk])

    def test_a_corrupt_result_file_is_named_and_run_again(self):
        sweep("run", "nn=2,3", "time=0.1", "--seeds", "1..3", "--out", self.out, "--vant", VANT)
        [name] = os.listdir(os.path.join(self.out, "runs"))
        path = os.path.join(self.out, "runs", name)
        with open(path) as handle:
            text = handle.read()
        cut = json.loads(text.splitlines()[-1])["params"]["nn"]  # runs finish in any order
        with open(path, "w") as handle:
            handle.write(text[:-300])  # the last record cut short
        done = sweep("aggregate", "--out", self.out)
        self.assertIn(path, done.stderr)
        self.assertIn("nn=%s time=0.1: 2 of 3 runs" % cut, done.stderr)
        self.assertEqual({r["nn"]: r["n"] for r in read_csv_text(done.stdout)},
                         {"2": "2" if cut == "2" else "3", "3": "2" if cut == "3" else "3"})
        done = sweep("run", "nn=2,3", "time=0.1", "--seeds", "1..3", "--out", self.out,
                     "--vant", VANT)
        self.assertIn(path, done.stderr)
        self.assertIn("5 cached, 1 to run", done.stderr)
        done = sweep("aggregate", "--out", self.out)
        self.assertEqual(done.stderr, "")


def read_csv_text(text):
    return list(csv.DictReader(text.splitlines()))


def hand_made_run(out, given, seed, values):
    columns = list(values)
    os.makedirs(os.path.join(out, "runs"), exist_ok=True)
    record = {"key": "-".join(v for _, v in given), "seed": seed, "params": dict(given),
              "given": given, "swept": [n for n, _ in given],
              "program": {"id": "Vant v0 #hand"}, "columns": columns,
              "values": [values[c] for c in columns]}
    with open(os.path.join(out, "runs", "hand.jsonl"), "a") as handle:
        handle.write(json.dumps(record) + "\n")


class AggregateTest(TempDirTest):
    def test_hand_made_rows_match_a_hand_computation(self):
        base = {"S": "0.5", "Pc_node": "0.1", "T": "3e+06", "t_coll": "0.001"}
        three = [dict(base), dict(base, S="0.6", Pc_node="0.2", t_coll="-999.9"),
                 dict(base, S="0.7", Pc_node="0.4", t_coll="0.003")]
        for seed, values in enumerate(three, 1):
            hand_made_run(self.out, [["nn", "10"], ["B", "6000000"]], seed, values)
        hand_made_run(self.out, [["nn", "2"], ["B", "6000000"]], 1, base)
        path = os.path.join(self.temp, "agg.csv")
        sweep("aggregate", "--out", self.out, "-o", path)
        rows = read_csv(path)
        self.assertEqual([r["nn"] for r in rows], ["2", "10"])  # numeric order
        single, many = rows
        self.assertEqual(single["n"], "1")
        self.assertEqual(float(single["S_mean"]), 0.5)
        self.assertEqual(single["S_std"], "NaN")
        self.assertEqual(single["S_ci95"], "NaN")

        t975_2 = 4.302652729749464  # Student t, 97.5 %, 2 degrees of freedom
        self.assertEqual(many["n"], "3")
        self.assertAlmostEqual(float(many["S_mean"]), 0.6, places=9)
        self.assertAlmostEqual(float(many["S_std"]), 0.1, places=9)
        self.assertAlmostEqual(float(many["S_ci95"]), t975_2 * 0.1 / math.sqrt(3), places=9)
        pc_std = math.sqrt(((0.1 - 7 / 30) ** 2 + (0.2 - 7 / 30) ** 2 + (0.4 - 7 / 30) ** 2) / 2)
        self.assertAlmostEqual(float(many["Pc_node_mean"]), 7 / 30, places=9)
        self.assertAlmostEqual(float(many["Pc_node_std"]), pc_std, places=9)
        self.assertAlmostEqual(float(many["Pc_node_ci95"]), t975_2 * pc_std / math.sqrt(3),
                               places=9)
        self.assertEqual(float(many["T_std"]), 0.0)
        # -999.9 (undefined) is left out: two runs, 1 degree of freedom.
        self.assertAlmostEqual(float(many["t_coll_mean"]), 0.002, places=12)
        self.assertAlmostEqual(float(many["t_coll_ci95"]),
                               12.706204736174707 * math.sqrt(2e-6) / math.sqrt(2), places=9)

    def test_points_short_of_runs_are_reported(self):
        program = faulty(self.temp, {"nn=4": "exit"})
        done = sweep("run", "nn=2,4,3", "time=0.1", "--seeds", "1..2", "--out", self.out,
                     "--vant", program, check=False)
        self.assertEqual(done.returncode, 1)
        done = sweep("aggregate", "--out", self.out, check=False)
        self.assertOneError(done, 1, "1 point", "has no runs")
        self.assertIn("nn=4 time=0.1: 0 of 2 runs", done.stderr)
        rows = read_csv_text(done.stdout)
        self.assertEqual([(r["nn"], r["n"], r["planned"]) for r in rows],
                         [("2", "2", "2"), ("3", "2", "2"), ("4", "0", "2")])
        rows = [r for r in rows if r["nn"] == "4"]
        self.assertEqual(rows[0]["S_mean"], "NaN")

    def test_export_has_one_row_per_run_and_per_station(self):
        sweep("run", "nn=2,3", "time=0.1", "--seeds", "1..2", "--out", self.out,
              "--vant", VANT, "--stations")
        import pandas  # the export is meant to be read with it
        path = os.path.join(self.temp, "runs.csv")
        sweep("export", "--out", self.out, "-o", path)
        runs = pandas.read_csv(path)
        self.assertEqual(len(runs), 4)
        self.assertEqual(sorted(zip(runs["nn"], runs["seed"])), [(2, 1), (2, 2), (3, 1), (3, 2)])
        self.assertTrue({"cw_min", "time", "program", "out_S", "out_Pc_node",
                         "out_pktps_node"} <= set(runs.columns))
        self.assertEqual(len([c for c in runs.columns if c.startswith("out_")]), 70)
        direct = subprocess.run([VANT, "nn=3", "time=0.1", "seed=2", "debug=1"],
                                capture_output=True, text=True, check=True).stdout
        header, row = [line.split(", ") for line in direct.splitlines()]
        mine = runs[(runs["nn"] == 3) & (runs["seed"] == 2)].iloc[0]
        for name, value in zip(header, row):
            self.assertAlmostEqual(mine["out_" + name], float(value), places=12)

        sweep("export", "--out", self.out, "--stations", "-o", path)
        stations = pandas.read_csv(path)
        self.assertEqual(len(stations), 2 * 2 + 2 * 3)
        self.assertEqual(sorted(stations[stations["nn"] == 3]["station_id"]), [0, 0, 1, 1, 2, 2])
        # The program's fairness is Jain's index over the stations' frames.
        frames = stations.groupby(["nn", "seed"])["station_frames"]
        jain = (frames.sum() ** 2 / (frames.count() * (frames.apply(lambda x: (x * x).sum()))))
        rows = read_csv_text(sweep("aggregate", "--out", self.out, "--columns",
                                   "fairness").stdout)
        for row in rows:
            self.assertAlmostEqual(float(row["fairness_mean"]), jain[int(row["nn"])].mean(),
                                   places=5)
        # Any stored column, any time, and no run again.
        done = sweep("run", "nn=2,3", "time=0.1", "--seeds", "1..2", "--out", self.out,
                     "--vant", VANT, "--columns", "S,delay,drops")
        self.assertIn("4 cached, 0 to run", done.stderr)
        rows = read_csv_text(sweep("aggregate", "--out", self.out, "--columns",
                                   "delay,drops", "--ci", "0.99").stdout)
        self.assertTrue(all(float(r["delay_mean"]) > 0 and "delay_ci99" in r for r in rows))
        done = sweep("aggregate", "--out", self.out, "--columns", "dely", check=False)
        self.assertOneError(done, 2, "column 'dely'", "nearest: delay")
        # Runs without station rows cannot give station rows.
        plain = os.path.join(self.temp, "plain")
        sweep("run", "nn=2", "time=0.1", "--seeds", "1", "--out", plain, "--vant", VANT)
        self.assertOneError(sweep("export", "--out", plain, "--stations", check=False), 1,
                            "--stations")

    def test_model_columns_and_plots(self):
        sweep("run", "nn=2,5", "B=6000000,54000000", "time=0.2", "--seeds", "1..2",
              "--out", self.out, "--vant", VANT)
        path = os.path.join(self.temp, "agg.csv")
        sweep("aggregate", "--out", self.out, "--model", "--vant-model", VANT_MODEL, "-o", path,
              "--columns", "S,Ps,Pc_node")
        rows = read_csv(path)
        self.assertEqual(len(rows), 4)
        model = subprocess.run([VANT_MODEL, "nn=5", "B=54000000", "time=0.2", "debug=0",
                                "stats=tau,p,S"], capture_output=True, text=True).stdout
        row = next(r for r in rows if r["nn"] == "5" and r["B"] == "54000000")
        self.assertEqual([float(v) for v in model.split(",")],
                         [float(row["model_tau"]), float(row["model_p"]), float(row["model_S"])])
        self.assertAlmostEqual(float(row["model_Pc"]), 1 - float(row["model_Ps"]), places=12)
        for r in rows:
            self.assertLess(abs(float(r["S_mean"]) - float(r["model_S"])), 0.05)
        for suffix in ("png", "pdf"):
            figure = os.path.join(self.temp, "figure." + suffix)
            sweep("plot", path, "--x", "nn", "--y", "Pc_node", "--lines", "B", "--residual",
                  "-o", figure)
            with open(figure, "rb") as handle:
                magic = handle.read(4)
            self.assertEqual(magic, b"\x89PNG" if suffix == "png" else b"%PDF")
        done = sweep("plot", path, "--x", "nn", "-o", os.path.join(self.temp, "x.png"),
                     check=False)
        self.assertOneError(done, 2, "--where")
        done = sweep("plot", path, "--x", "nn", "--lines", "B", "--y", "T", "--residual",
                     "--where", "nn=2", "-o", os.path.join(self.temp, "x.png"), check=False)
        self.assertOneError(done, 2, "no column 'T_mean'")
        done = sweep("plot", path, "--x", "nn", "--where", "nn=2", "-o",
                     os.path.join(self.temp, "x.png"), check=False)
        self.assertOneError(done, 2, "several points share nn=2", "differ in B",
                            "--lines B")

    def test_the_model_only_where_it_applies(self):
        sweep("run", "nn=3", "rssi_typ=0,1", "rssi_min=-90", "rssi_max=-70", "time=0.1",
              "--seeds", "1..2", "--out", self.out, "--vant", VANT)
        sweep("run", "topology=0:1,2:3", "time=0.1", "--seeds", "1..2", "--out", self.out,
              "--vant", VANT, "--distribution", "delay")
        done = sweep("aggregate", "--out", self.out, "--model", "--vant-model", VANT_MODEL)
        rows = read_csv_text(done.stdout)
        ideal = [r for r in rows if r["rssi_typ"] == "0" and not r["topology"]]
        others = [r for r in rows if r not in ideal]
        self.assertEqual((len(ideal), len(others)), (1, 2))
        self.assertGreater(float(ideal[0]["model_S"]), 0)
        self.assertTrue(all(r["model_S"] == "NaN" for r in others))
        warnings = [line for line in done.stderr.splitlines() if line.startswith("Warning:")]
        self.assertEqual(len(warnings), 2, done.stderr)
        self.assertTrue(any("fading" in w for w in warnings) and
                        any("topology" in w for w in warnings))
        figure = os.path.join(self.temp, "model.png")
        done = sweep("plot", "--out", self.out, "--x", "rssi_typ", "--where", "nn=3",
                     "--model", "--vant-model", VANT_MODEL, "--logy", "-o", figure)
        self.assertIn("fading", done.stderr)
        # The service-time distribution: one row per bin and run, and a CCDF.
        rows = read_csv_text(sweep("export", "--out", self.out, "--distribution",
                                   "delay").stdout)
        self.assertEqual({r["seed"] for r in rows}, {"1", "2"})
        self.assertTrue(all(int(r["bin_count"]) > 0 for r in rows))
        self.assertAlmostEqual(sum(float(r["bin_prob"]) for r in rows if r["seed"] == "1"), 1,
                               places=4)
        sweep("plot", "--out", self.out, "--ccdf", "delay", "-o", figure)
        done = sweep("plot", "--out", self.out, "--ccdf", "idle", "-o", figure, check=False)
        self.assertOneError(done, 2, "--distribution idle")

    def test_load_is_an_axis_with_the_load_model(self):
        # Below saturation S follows the offered load, and the model's S is
        # the offered load; per-station loads get no model values.
        sweep("run", "nn=4", "load=20,80", "time=1", "--seeds", "1..2", "--out", self.out,
              "--vant", VANT, "--distribution", "sojourn")
        sweep("run", "nn=4", "load=20", "loads=0:5", "time=1", "--seeds", "1..2", "--out",
              self.out, "--vant", VANT)
        done = sweep("aggregate", "--out", self.out, "--model", "--vant-model", VANT_MODEL,
                     "--columns", "S,delay,offered,lost,sojourn")
        rows = read_csv_text(done.stdout)
        equal = sorted((r for r in rows if not r["loads"]), key=lambda r: float(r["load"]))
        self.assertEqual([r["load"] for r in equal], ["20", "80"])
        for row in equal:
            offered = 4 * float(row["load"]) * 8184 / 6e6
            self.assertAlmostEqual(float(row["model_S"]), offered, places=6)
            self.assertLess(abs(float(row["S_mean"]) - offered), 0.1 * offered)
            self.assertGreater(float(row["sojourn_mean"]), float(row["delay_mean"]) * 0.999)
            self.assertGreaterEqual(float(row["model_rho"]), 0)
        per_station = [r for r in rows if r["loads"]]
        self.assertEqual(len(per_station), 1)
        self.assertEqual(per_station[0]["model_S"], "NaN")
        self.assertIn("per-station loads", done.stderr)
        # The sojourn distribution is kept like the service time's.
        rows = read_csv_text(sweep("export", "--out", self.out, "--distribution",
                                   "sojourn").stdout)
        self.assertEqual({r["load"] for r in rows}, {"20", "80"})
        for run in {(r["point"], r["seed"]) for r in rows}:
            bins = [r for r in rows if (r["point"], r["seed"]) == run]
            self.assertAlmostEqual(sum(float(r["bin_prob"]) for r in bins), 1, places=4)
        figure = os.path.join(self.temp, "sojourn.png")
        sweep("plot", "--out", self.out, "--ccdf", "sojourn", "--where", "loads=", "-o", figure)
        self.assertTrue(os.path.getsize(figure) > 0)

    def test_a_missing_package_names_the_apt_get_command(self):
        hide = os.path.join(self.temp, "hide")
        os.makedirs(hide)
        with open(os.path.join(hide, "pandas.py"), "w") as handle:
            handle.write("raise ImportError('hidden by the test')\n")
        hand_made_run(self.out, [["nn", "2"]], 1, {"S": "0.5"})
        done = sweep("aggregate", "--out", self.out, check=False,
                     env=dict(os.environ, PYTHONPATH=hide))
        self.assertOneError(done, 1, "apt-get install python3-pandas")


def svg_texts(path):
    """The texts of an SVG that matplotlib wrote, in the order drawn."""
    import re
    with open(path) as handle:
        return re.findall(r"<!-- (.*?) -->", handle.read())


class LoadStudyTest(TempDirTest):
    """A load study as a user runs it: rho, --where, distributions that
    accumulate, intervals, the model's cache."""

    def model_log(self):
        log = os.path.join(self.temp, "model.log")
        return log, script(self.temp, "vant-model", 'echo "$*" >> %s\nexec %s "$@"\n' % (
            log, VANT_MODEL))

    def test_rho_gives_each_point_its_share_of_the_saturation_rate(self):
        log, model = self.model_log()
        done = sweep("run", "nn=5,10", "rho=0.5,1.1", "time=2", "--seeds", "1..2", "--out",
                     self.out, "--vant", VANT, "--vant-model", model,
                     "--distribution", "sojourn")
        self.assertIn("4 points x 2 seeds = 8 runs", done.stderr)
        with open(log) as handle:
            self.assertEqual(len(handle.readlines()), 2)  # one saturated point per nn
        for record in records(self.out):
            nn = record["params"]["nn"]
            saturated = subprocess.run([VANT_MODEL, "nn=" + nn, "debug=0", "stats=T"],
                                       capture_output=True, text=True).stdout
            rate = float(saturated) / (int(nn) * 8184)
            self.assertEqual(record["params"]["load"],
                             "%.6g" % (float(record["params"]["rho"]) * rate))
            self.assertNotIn("rho", dict(record["given"]))
        rows = read_csv_text(sweep("export", "--out", self.out, "--columns", "S").stdout)
        self.assertEqual({(r["rho"], r["nn"]) for r in rows},
                         {("0.5", "5"), ("0.5", "10"), ("1.1", "5"), ("1.1", "10")})
        self.assertTrue(all(float(r["load"]) > 0 for r in rows))
        # Its cache serves the same sweep again, and aggregate's model is
        # solved once for every point.
        open(log, "w").close()
        sweep("run", "nn=5,10", "rho=0.5,1.1", "time=2", "--seeds", "1..2", "--out",
              self.out, "--vant", VANT, "--vant-model", model)
        for _ in range(2):
            done = sweep("aggregate", "--out", self.out, "--model", "--vant-model", model,
                         "--columns", "S,sojourn")
        with open(log) as handle:
            self.assertEqual(len(handle.readlines()), 4)
        rows = read_csv_text(done.stdout)
        self.assertEqual([(r["nn"], r["rho"]) for r in rows],
                         [("5", "0.5"), ("5", "1.1"), ("10", "0.5"), ("10", "1.1")])
        below = [r for r in rows if r["rho"] == "0.5"]
        for row in below:  # below saturation the model's S is the offered load
            self.assertAlmostEqual(float(row["model_S"]),
                                   int(row["nn"]) * float(row["load"]) * 8184 / 6e6, places=6)

    def test_runs_beyond_saturation_are_kept_counted_and_drawn_hollow(self):
        sweep("run", "nn=5", "load=20,400", "time=1", "--seeds", "1..2", "--out", self.out,
              "--vant", VANT)
        beyond = {(r["params"]["load"], r["seed"]): r.get("beyond_saturation", False)
                  for r in records(self.out)}
        self.assertEqual(beyond, {("20", 1): False, ("20", 2): False,
                                  ("400", 1): True, ("400", 2): True})
        done = sweep("aggregate", "--out", self.out, "--columns", "sojourn,queued,queued_age")
        rows = read_csv_text(done.stdout)
        self.assertEqual([(r["load"], r["beyond"]) for r in rows], [("20", "0"), ("400", "2")])
        self.assertGreater(float(rows[1]["queued_mean"]), 5 * 4)
        self.assertIn("Warning: 1 point had runs beyond saturation", done.stderr)
        sweep("plot", "--out", self.out, "--x", "load", "--y", "sojourn", "-o",
              os.path.join(self.temp, "beyond.png"))

    def test_distributions_accumulate(self):
        grid = ["nn=3", "load=30", "time=1", "--seeds", "1..2", "--out", self.out,
                "--vant", VANT]
        sweep("run", *grid, "--distribution", "sojourn")
        done = sweep("run", *grid, "--distribution", "delay")
        self.assertIn("0 cached, 2 to run", done.stderr)  # they lack delay
        done = sweep("run", *grid, "--distribution", "delay,sojourn")
        self.assertIn("2 cached, 0 to run", done.stderr)
        self.assertIn("distributions: delay (2 runs), sojourn (2 runs)",
                      sweep("list", "--out", self.out).stdout)
        for name in ("sojourn", "delay"):
            sweep("plot", "--out", self.out, "--ccdf", name, "-o",
                  os.path.join(self.temp, name + ".png"))
        # The pooled percentile of one run is the program's own.
        sweep("run", "nn=3", "load=30", "time=1", "--seeds", "3", "--out", self.out,
              "--vant", VANT, "--distribution", "delay,sojourn")
        done = sweep("aggregate", "--out", self.out, "--columns", "delay_p99,sojourn_p50",
                     "--where", "nn=3")
        [row] = read_csv_text(done.stdout)
        self.assertTrue({"delay_p99_mean", "delay_p99_pooled", "delay_p99_pooled_lo95",
                         "delay_p99_pooled_hi95", "sojourn_p50_pooled"} <= set(row))
        [one] = [r for r in records(self.out) if r["seed"] == 3]
        alone = os.path.join(self.temp, "alone")
        os.makedirs(os.path.join(alone, "runs"))
        with open(os.path.join(alone, "runs", "one.jsonl"), "w") as handle:
            handle.write(json.dumps(one) + "\n")
        [row] = read_csv_text(sweep("aggregate", "--out", alone, "--columns",
                                    "delay_p99,sojourn_p50").stdout)
        for column in ("delay_p99", "sojourn_p50"):
            self.assertAlmostEqual(float(row[column + "_pooled"]),
                                   float(row[column + "_mean"]), places=12)

    def test_where_cannot_match_by_accident(self):
        sweep("run", "nn=2,3", "B=6000000,54000000", "load=14.47", "time=0.5", "--seeds", "1",
              "--out", self.out, "--vant", VANT, "--distribution", "delay")
        aggregate = ["aggregate", "--out", self.out]
        for where, points in [(["B=6e6"], 2), (["load=14.470"], 4), (["nn=2", "nn=3"], 4),
                              (["nn=2", "B=5.4e7"], 1), (["nn=02.0", "nn=3"], 4)]:
            arguments = [w for item in where for w in ("--where", item)]
            self.assertEqual(len(read_csv_text(sweep(*aggregate, *arguments).stdout)), points,
                             where)
            self.assertEqual(len(read_csv_text(sweep("export", "--out", self.out,
                                                     *arguments).stdout)), points, where)
        figure = os.path.join(self.temp, "x.png")
        for command in (aggregate, ["export", "--out", self.out],
                        ["plot", "--out", self.out, "--x", "nn", "-o", figure],
                        ["plot", "--out", self.out, "--ccdf", "delay", "-o", figure]):
            done = sweep(*command, "--where", "B=6e7", check=False)
            self.assertOneError(done, 2, "--where B=6e7 matches no point",
                                "B is 6000000, 54000000")
            done = sweep(*command, "--where", "nn=2", "--where", "B=1", check=False)
            self.assertOneError(done, 2, "that the filters before it keep")
        self.assertFalse(os.path.exists(figure))

    def test_figures_for_a_paper(self):
        sweep("run", "nn=2", "load=1.5,7.235,11.58,13.75,14.47", "time=1", "--seeds", "1..2",
              "--out", self.out, "--vant", VANT, "--distribution", "sojourn")
        figure = os.path.join(self.temp, "ccdf.svg")
        sweep("plot", "--out", self.out, "--ccdf", "sojourn", "--logy", "-o", figure)
        legend = [t for t in svg_texts(figure) if t.startswith("load = ")]
        self.assertEqual(legend, ["load = %s frames/s (2 runs)" % v for v in
                                  ("1.5", "7.235", "11.58", "13.75", "14.47")])
        figure = os.path.join(self.temp, "delay.svg")
        sweep("plot", "--out", self.out, "--x", "load", "--y", "sojourn", "--ci-method",
              "bootstrap", "--logy", "--where", "load=7.235", "--where", "load=14.47",
              "-o", figure)
        [caption] = [t for t in svg_texts(figure) if "runs per point" in t]
        self.assertEqual(caption, "2 stations, time = 1 s, 2 runs per point, 95 % CI: "
                                  "bootstrap over runs")
        # The same caption from an aggregate CSV.
        table = os.path.join(self.temp, "aggregate.csv")
        sweep("aggregate", "--out", self.out, "--columns", "sojourn", "--ci-method",
              "bootstrap", "-o", table)
        sweep("plot", table, "--x", "load", "--y", "sojourn", "--logy", "--where",
              "load=7.235", "--where", "load=14.47", "-o", figure)
        self.assertIn(caption, svg_texts(figure))
        # Series by two parameters, panels by a third; names found near.
        sweep("run", "nn=2", "load=5", "cw_min=16,32", "basic=0,1", "B=6000000,54000000",
              "time=0.5", "--seeds", "1", "--out", self.temp + "/two", "--vant", VANT)
        figure = os.path.join(self.temp, "two.svg")
        sweep("plot", "--out", self.temp + "/two", "--x", "cw_min", "--y", "delay",
              "--lines", "basic", "--facet", "B", "-o", figure)
        self.assertIn("54 Mbit/s", svg_texts(figure))
        sweep("plot", "--out", self.temp + "/two", "--x", "cw_min", "--y", "delay",
              "--lines", "basic,B", "-o", figure)
        self.assertIn("RTS/CTS, 54 Mbit/s", svg_texts(figure))
        for arguments, code, message in [
                (["--x", "cw_mn"], 2, "nearest: cw_min"),
                (["--x", "cw_min", "--lines", "B", "--lines", "basic"], 2, "given twice"),
                (["--x", "cw_min", "--lines", "basic"], 2, "--lines basic,B"),
                (["--x", "cw_min", "--facet", "cw_min"], 2, "already on the figure"),
                (["--x", "cw_min", "--lines", "B,B"], 2, "name each parameter once"),
                (["--ccdf", "delay", "--lines", "B"], 2, "does not apply to --ccdf")]:
            done = sweep("plot", "--out", self.temp + "/two", *arguments, "-o", figure,
                         check=False)
            self.assertOneError(done, code, message)

    def test_short_runs_and_racing_sweeps(self):
        done = sweep("run", "nn=4", "load=20", "--seeds", "1", "--out", self.out,
                     "--vant", VANT)
        self.assertIn("frames per station, fewer than 20: give a longer time= (now 0.09 s)",
                      done.stderr)
        # Two sweeps that start in one new folder together: one format.
        race = os.path.join(self.temp, "race")
        started = [subprocess.Popen([PYTHON, SWEEP, "run", "nn=%d" % n, "time=0.05", "--seeds",
                                     "1..20", "--out", race, "--vant", VANT, "-q"],
                                    stderr=subprocess.PIPE, text=True) for n in (2, 3)]
        for process in started:
            self.assertEqual(process.wait(), 0)
            self.assertNotIn("brought to the current format", process.stderr.read())
            process.stderr.close()
        self.assertEqual(len(records(race)), 40)


# --------------------------------------------------------------------------
# A single-node Slurm cluster on loopback, for the --slurm path.

SLURM_PROGRAMS = ["munged", "slurmctld", "slurmd", "sbatch", "squeue", "sinfo"]


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class LoopbackSlurm:
    """munged, slurmctld and slurmd in a temporary folder, on 127.0.0.1 only.
    Stopped by the PIDs of the processes started here."""

    def __init__(self, folder):
        self.folder = folder
        self.processes = []
        host = socket.gethostname().split(".")[0]
        os.makedirs(os.path.join(folder, "state"))
        os.makedirs(os.path.join(folder, "spool"))
        key = os.path.join(folder, "munge.key")
        with open(key, "wb") as handle:
            handle.write(os.urandom(1024))
        os.chmod(key, 0o400)
        self.socket = os.path.join(folder, "munge.socket")
        open(os.path.join(folder, "plugstack.conf"), "w").close()
        self.conf = os.path.join(folder, "slurm.conf")
        with open(self.conf, "w") as handle:
            handle.write("\n".join([
                "ClusterName=vanttest",
                "SlurmctldHost=%s(127.0.0.1)" % host,
                "SlurmctldPort=%d" % free_port(),
                "SlurmdPort=%d" % free_port(),
                "CommunicationParameters=NoCtldInAddrAny,NoInAddrAny",
                "AuthType=auth/munge",
                "AuthInfo=socket=%s" % self.socket,
                "CredType=cred/munge",
                "ProctrackType=proctrack/linuxproc",
                "TaskPlugin=task/none",
                "JobAcctGatherType=jobacct_gather/none",
                "AccountingStorageType=accounting_storage/none",
                "JobCompType=jobcomp/none",
                "MpiDefault=none",
                "SlurmUser=root",
                "SlurmdUser=root",
                "SelectType=select/cons_tres",
                "SelectTypeParameters=CR_CPU",
                "SchedulerParameters=sched_interval=1",
                "ReturnToService=2",
                "PlugStackConfig=%s" % os.path.join(folder, "plugstack.conf"),
                "StateSaveLocation=%s" % os.path.join(folder, "state"),
                "SlurmdSpoolDir=%s" % os.path.join(folder, "spool"),
                "SlurmctldPidFile=%s" % os.path.join(folder, "slurmctld.pid"),
                "SlurmdPidFile=%s" % os.path.join(folder, "slurmd.pid"),
                "SlurmctldLogFile=%s" % os.path.join(folder, "slurmctld.log"),
                "SlurmdLogFile=%s" % os.path.join(folder, "slurmd.log"),
                "NodeName=%s NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN" % host,
                "PartitionName=vanttest Nodes=%s Default=YES MaxTime=INFINITE State=UP" % host,
                ""]))
        self.env = dict(os.environ, SLURM_CONF=self.conf)

    def start(self):
        self.spawn(["munged", "-F", "-f", "--key-file=" + os.path.join(self.folder, "munge.key"),
                    "--socket=" + self.socket, "--origin=127.0.0.1",
                    "--pid-file=" + os.path.join(self.folder, "munged.pid"),
                    "--log-file=" + os.path.join(self.folder, "munged.log"),
                    "--seed-file=" + os.path.join(self.folder, "munged.seed")])
        self.wait_for(lambda: os.path.exists(self.socket), "munged")
        self.spawn(["slurmctld", "-D", "-f", self.conf])
        self.spawn(["slurmd", "-D", "-f", self.conf])

        def node_idle():
            done = subprocess.run(["sinfo", "-h", "-o", "%T"], capture_output=True, text=True,
                                  env=self.env)
            return done.returncode == 0 and done.stdout.strip() == "idle"
        self.wait_for(node_idle, "an idle Slurm node")

    def spawn(self, command):
        log = open(os.path.join(self.folder, os.path.basename(command[0]) + ".out"), "w")
        self.processes.append(subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                                               env=self.env))
        log.close()

    def wait_for(self, ready, what, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if ready():
                return
            for process in self.processes:
                if process.poll() is not None:
                    raise RuntimeError("%s ended early:\n%s" % (process.args[0], self.logs()))
            time.sleep(0.2)
        raise RuntimeError("no %s within %d s:\n%s" % (what, timeout, self.logs()))

    def logs(self):
        text = []
        for name in sorted(os.listdir(self.folder)):
            if name.endswith((".log", ".out")):
                with open(os.path.join(self.folder, name), errors="replace") as handle:
                    text.append("== %s\n%s" % (name, handle.read()[-3000:]))
        return "\n".join(text)

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


@unittest.skipUnless(all(shutil.which(p) or os.path.exists("/usr/sbin/" + p)
                         for p in SLURM_PROGRAMS),
                     "slurm-wlm and munge are not installed (apt-get install slurm-wlm munge); "
                     "skipping the Slurm test")
@unittest.skipUnless(os.geteuid() == 0, "the loopback Slurm cluster needs root; skipping")
class SlurmTest(TempDirTest):
    def test_job_array_gives_the_rows_of_a_local_run(self):
        cluster = LoopbackSlurm(os.path.join(self.temp, "slurm"))
        try:
            cluster.start()
            out = os.path.join(self.temp, "cluster")
            done = sweep("run", *GRID, "--seeds", "1..2", "--out", out, "--vant", VANT,
                         "--slurm", "--throttle", "2", "--per-task", "3", "--wait",
                         "--model", "--vant-model", VANT_MODEL, env=cluster.env, check=False)
            self.assertEqual(done.returncode, 0, done.stderr + cluster.logs())
            self.assertIn("submitted job array", done.stderr)
            [folder] = os.listdir(os.path.join(out, "slurm"))
            with open(os.path.join(out, "slurm", folder, "tasks.json")) as handle:
                self.assertEqual(len(json.load(handle)["tasks"]), 3)  # 8 runs, 3 per task

            # A failing run fails its task; the aggregation job never runs.
            broken = os.path.join(self.temp, "broken")
            done = sweep("run", "nn=2,4", "time=0.1", "--seeds", "1", "--out", broken,
                         "--vant", faulty(self.temp, {"nn=4": "exit"}), "--slurm",
                         "--per-task", "1", "--wait",
                         env=cluster.env, check=False)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertIn("some array tasks failed", done.stderr)
            self.assertFalse(os.path.exists(os.path.join(broken, "aggregate.csv")))
            self.assertEqual(len(records(broken)), 1)
            logs = ""
            [folder] = os.listdir(os.path.join(broken, "slurm"))
            for name in os.listdir(os.path.join(broken, "slurm", folder)):
                if name.startswith("task-"):
                    with open(os.path.join(broken, "slurm", folder, name)) as handle:
                        logs += handle.read()
            self.assertIn("nn=4 time=0.1 seed=1 debug=1", logs)
            self.assertIn("Error: spoilt by the test", logs)
        finally:
            cluster.stop()
        local = os.path.join(self.temp, "local")
        sweep("run", *GRID, "--seeds", "1..2", "--out", local, "--vant", VANT)
        self.assertEqual(cached_rows(out), cached_rows(local))
        # The aggregation job ran after the array, into the same folder.
        aggregated = read_csv(os.path.join(out, "aggregate.csv"))
        self.assertEqual(len(aggregated), 4)
        self.assertTrue(all(row["n"] == "2" and "model_S" in row for row in aggregated))


if __name__ == "__main__":
    unittest.main()
