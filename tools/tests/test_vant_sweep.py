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


def cached_rows(out):
    """(point as sorted tuple, seed) -> values of every result file."""
    rows = {}
    folder = os.path.join(out, "runs")
    for name in os.listdir(folder):
        with open(os.path.join(folder, name)) as handle:
            data = json.load(handle)
        rows[(tuple(sorted(map(tuple, data["point"]))), data["seed"])] = data["values"]
    return rows


def read_csv(path):
    with open(path) as handle:
        return list(csv.DictReader(handle))


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="vant-sweep-test-")

    def tearDown(self):
        shutil.rmtree(self.temp, ignore_errors=True)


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
        values = [v.strip() for v in direct.splitlines()[1].split(",")]
        key = ((("B", "54000000"), ("nn", "4"), ("time", "0.2")), 4)
        self.assertEqual(rows[key], values)

    def test_result_file_keeps_its_provenance(self):
        out = os.path.join(self.temp, "s")
        sweep("run", "nn=3", "time=0.1", "--seeds", "9", "--out", out, "--vant", VANT)
        [name] = os.listdir(os.path.join(out, "runs"))
        with open(os.path.join(out, "runs", name)) as handle:
            data = json.load(handle)
        self.assertEqual(data["command"], [VANT, "nn=3", "time=0.1", "seed=9", "debug=1"])
        self.assertTrue(data["version"]["banner"].startswith("Vant v"))
        self.assertEqual(len(data["version"]["sha256"]), 64)
        self.assertEqual(data["columns"][:3], ["nn", "B", "DATA"])
        self.assertEqual(len(data["columns"]), len(data["values"]))

    def test_extending_the_seeds_runs_exactly_the_missing_runs(self):
        log = os.path.join(self.temp, "calls.log")
        wrapper = os.path.join(self.temp, "vant")
        with open(wrapper, "w") as handle:
            handle.write('#!/bin/sh\necho "$*" >> %s\nexec %s "$@"\n' % (log, VANT))
        os.chmod(wrapper, 0o755)
        out = os.path.join(self.temp, "s")

        def runs_logged():
            with open(log) as handle:
                calls = [line.split() for line in handle if "seed=" in line]
            open(log, "w").close()
            return sorted(" ".join(a for a in call if not a.startswith("debug")) for call in calls)

        sweep("run", "nn=2,3", "time=0.1", "--seeds", "1..2", "--out", out, "--vant", wrapper)
        self.assertEqual(len(runs_logged()), 4)
        before = {n: os.stat(os.path.join(out, "runs", n)).st_mtime_ns
                  for n in os.listdir(os.path.join(out, "runs"))}
        sweep("run", "nn=2,3", "time=0.1", "--seeds", "1..4", "--out", out, "--vant", wrapper)
        self.assertEqual(runs_logged(), [
            "nn=2 time=0.1 seed=3", "nn=2 time=0.1 seed=4",
            "nn=3 time=0.1 seed=3", "nn=3 time=0.1 seed=4"])
        for name, stamp in before.items():
            self.assertEqual(os.stat(os.path.join(out, "runs", name)).st_mtime_ns, stamp)
        # An interrupted sweep: a lost result is the only run repeated, and
        # the grid's order does not change a point's identity.
        os.remove(os.path.join(out, "runs", sorted(before)[0]))
        sweep("run", "time=0.1", "nn=3,2", "--seeds", "1..4", "--out", out, "--vant", wrapper)
        self.assertEqual(len(runs_logged()), 1)
        sweep("run", "nn=2,3", "time=0.1", "--seeds", "1..4", "--out", out, "--vant", wrapper)
        self.assertEqual(runs_logged(), [])

    def test_a_failed_run_is_reported_and_the_others_go_on(self):
        out = os.path.join(self.temp, "s")
        done = sweep("run", "nn=2,-1,3", "time=0.1", "--seeds", "1", "--out", out, "--vant",
                     VANT, check=False)
        self.assertEqual(done.returncode, 1)
        self.assertIn("%s nn=-1 time=0.1 seed=1 debug=1" % VANT, done.stderr)
        self.assertIn("Error: option 'nn'", done.stderr)
        self.assertIn("1 of 3 runs failed", done.stderr)
        self.assertEqual(len(os.listdir(os.path.join(out, "runs"))), 2)

    def test_grid_errors(self):
        for grid, message in [(["seed=1"], "set by the sweep"),
                              (["nn=1", "nn=2"], "given twice"),
                              (["nn"], "not NAME=VALUES"),
                              (["nn=5..1:0"], "step must be positive")]:
            done = sweep("run", *grid, "--seeds", "1", "--out", self.temp, check=False)
            self.assertEqual(done.returncode, 2, grid)
            self.assertTrue(done.stderr.startswith("Error: "), done.stderr)
            self.assertIn(message, done.stderr)

    def test_ranges_and_literal_values(self):
        out = os.path.join(self.temp, "s")
        sweep("run", "nn=2..6:2", "topology:=0:1,2", "time=0.05", "--seeds", "1", "--out", out,
              "--vant", VANT)
        points = sorted(key for key, _ in cached_rows(out))
        self.assertEqual([dict(p)["nn"] for p in points], ["2", "4", "6"])
        self.assertEqual({dict(p)["topology"] for p in points}, {"0:1,2"})


def hand_made_run(out, point, seed, values):
    columns = list(values)
    os.makedirs(os.path.join(out, "runs"), exist_ok=True)
    name = "%s-seed%d.json" % ("-".join(v for _, v in point), seed)
    with open(os.path.join(out, "runs", name), "w") as handle:
        json.dump({"point": point, "seed": seed, "columns": columns,
                   "values": [values[c] for c in columns]}, handle)


class AggregateTest(TempDirTest):
    def test_hand_made_rows_match_a_hand_computation(self):
        out = os.path.join(self.temp, "s")
        base = {"S": "0.5", "Pc": "0.1", "T": "3e+06", "t_coll": "0.001"}
        three = [dict(base), dict(base, S="0.6", Pc="0.2", t_coll="-999.9"),
                 dict(base, S="0.7", Pc="0.4", t_coll="0.003")]
        for seed, values in enumerate(three, 1):
            hand_made_run(out, [["nn", "10"], ["B", "6000000"]], seed, values)
        hand_made_run(out, [["nn", "2"], ["B", "6000000"]], 1, base)
        path = os.path.join(self.temp, "agg.csv")
        sweep("aggregate", "--out", out, "-o", path)
        rows = read_csv(path)
        self.assertEqual([r["nn"] for r in rows], ["2", "10"])  # numeric order
        single, many = rows
        self.assertEqual(single["runs"], "1")
        self.assertEqual(float(single["S_mean"]), 0.5)
        self.assertEqual(single["S_std"], "NaN")
        self.assertEqual(single["S_ci95"], "NaN")

        t975_2 = 4.302652729749464  # Student t, 97.5 %, 2 degrees of freedom
        self.assertEqual(many["runs"], "3")
        self.assertAlmostEqual(float(many["S_mean"]), 0.6, places=9)
        self.assertAlmostEqual(float(many["S_std"]), 0.1, places=9)
        self.assertAlmostEqual(float(many["S_ci95"]), t975_2 * 0.1 / math.sqrt(3), places=9)
        pc_std = math.sqrt(((0.1 - 7 / 30) ** 2 + (0.2 - 7 / 30) ** 2 + (0.4 - 7 / 30) ** 2) / 2)
        self.assertAlmostEqual(float(many["Pc_mean"]), 7 / 30, places=9)
        self.assertAlmostEqual(float(many["Pc_std"]), pc_std, places=9)
        self.assertAlmostEqual(float(many["Pc_ci95"]), t975_2 * pc_std / math.sqrt(3), places=9)
        self.assertEqual(float(many["T_std"]), 0.0)
        # -999.9 (undefined) is left out: two runs, 1 degree of freedom.
        self.assertAlmostEqual(float(many["t_coll_mean"]), 0.002, places=12)
        self.assertAlmostEqual(float(many["t_coll_ci95"]),
                               12.706204736174707 * math.sqrt(2e-6) / math.sqrt(2), places=9)

    def test_model_columns_and_plots(self):
        out = os.path.join(self.temp, "s")
        sweep("run", "nn=2,5", "B=6000000,54000000", "time=0.2", "--seeds", "1..2", "--out", out,
              "--vant", VANT)
        path = os.path.join(self.temp, "agg.csv")
        sweep("aggregate", "--out", out, "--model", "--vant-model", VANT_MODEL, "-o", path,
              "--columns", "S,Ps")
        rows = read_csv(path)
        self.assertEqual(len(rows), 4)
        model = subprocess.run([VANT_MODEL, "nn=5", "B=54000000", "time=0.2", "debug=0",
                                "stats=tau,S"], capture_output=True, text=True).stdout
        row = next(r for r in rows if r["nn"] == "5" and r["B"] == "54000000")
        self.assertEqual([float(v) for v in model.split(",")],
                         [float(row["model_tau"]), float(row["model_S"])])
        for r in rows:
            self.assertLess(abs(float(r["S_mean"]) - float(r["model_S"])), 0.05)
        for suffix in ("png", "pdf"):
            figure = os.path.join(self.temp, "figure." + suffix)
            sweep("plot", path, "--x", "nn", "--y", "S", "--lines", "B", "-o", figure)
            with open(figure, "rb") as handle:
                magic = handle.read(4)
            self.assertEqual(magic, b"\x89PNG" if suffix == "png" else b"%PDF")
        done = sweep("plot", path, "--x", "nn", "-o", os.path.join(self.temp, "x.png"),
                     check=False)
        self.assertEqual(done.returncode, 2)
        self.assertIn("--where", done.stderr)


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
            done = sweep("run", "nn=2,-1", "time=0.1", "--seeds", "1", "--out", broken,
                         "--vant", VANT, "--slurm", "--per-task", "1", "--wait",
                         env=cluster.env, check=False)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertIn("some array tasks failed", done.stderr)
            self.assertFalse(os.path.exists(os.path.join(broken, "aggregate.csv")))
            self.assertEqual(len(os.listdir(os.path.join(broken, "runs"))), 1)
            logs = ""
            [folder] = os.listdir(os.path.join(broken, "slurm"))
            for name in os.listdir(os.path.join(broken, "slurm", folder)):
                if name.startswith("task-"):
                    with open(os.path.join(broken, "slurm", folder, name)) as handle:
                        logs += handle.read()
            self.assertIn("nn=-1 time=0.1 seed=1 debug=1", logs)
            self.assertIn("Error: option 'nn'", logs)
        finally:
            cluster.stop()
        local = os.path.join(self.temp, "local")
        sweep("run", *GRID, "--seeds", "1..2", "--out", local, "--vant", VANT)
        self.assertEqual(cached_rows(out), cached_rows(local))
        # The aggregation job ran after the array, into the same folder.
        aggregated = read_csv(os.path.join(out, "aggregate.csv"))
        self.assertEqual(len(aggregated), 4)
        self.assertTrue(all(row["runs"] == "2" and "model_S" in row for row in aggregated))


if __name__ == "__main__":
    unittest.main()
