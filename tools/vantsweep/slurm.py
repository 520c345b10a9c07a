"""Running on a Slurm cluster: one job array for the missing runs, then an
aggregation job that starts only when every array task succeeded (afterok).
Each array task runs `vant-sweep _task`, which checks that the program is
still the one the sweep was planned with."""

import datetime
import json
import math
import os
import shlex
import subprocess
import sys
import time

from .errors import FailError, SweepError
from .grid import Point, Run
from .local import Job, run_one
from .program import Program, find_program
from .store import Batches, accepted_groups, read_segments, remove_stale_temporaries, write_file

# Slurm's default MaxArraySize is 1001: index 0 .. 1000.
MAX_ARRAY_TASKS = 1000
ENTRY = os.path.join(os.path.dirname(os.path.dirname(os.path.realpath(__file__))), "vant-sweep")


def sbatch(arguments):
    try:
        done = subprocess.run(["sbatch", "--parsable"] + arguments, capture_output=True,
                              text=True)
    except OSError as error:
        raise FailError("cannot run sbatch: %s" % error.strerror)
    if done.returncode != 0:
        raise FailError("sbatch failed: %s" % done.stderr.strip())
    return done.stdout.strip().split(";")[0]


def write_script(path, command):
    write_file(path, "#!/bin/sh\nexec %s\n" % command, mode=0o755)


def run_as_list(run):
    point = run.point
    return [[list(p) for p in point.given], point.params, point.key, list(point.swept), run.seed]


def run_of_list(item):
    given, params, key, swept, seed = item
    return Run(Point(tuple(tuple(p) for p in given), params, key, tuple(swept)), seed)


def submit(args, out, job, todo):
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S-") + str(os.getpid())
    folder = os.path.join(out, "slurm", stamp)
    me = shlex.quote(ENTRY)
    python = shlex.quote(sys.executable or "/usr/bin/python3")
    try:
        extra = [option for text in args.sbatch_option for option in shlex.split(text)]
    except ValueError as error:
        raise SweepError("--sbatch-option: %s" % error)
    dependency = []
    if todo:
        per_task = args.per_task or max(1, math.ceil(len(todo) / MAX_ARRAY_TASKS))
        tasks = [todo[i:i + per_task] for i in range(0, len(todo), per_task)]
        write_file(os.path.join(folder, "tasks.json"), json.dumps({
            "out": out, "program": job.program.record(), "timeout": job.timeout,
            "stations": job.stations, "distributions": job.distributions,
            "strict": job.strict, "measures": job.program.measures,
            "tasks": [[run_as_list(run) for run in task] for task in tasks]}))
        script = os.path.join(folder, "array.sh")
        write_script(script, "%s %s _task %s \"$SLURM_ARRAY_TASK_ID\"" % (
            python, me, shlex.quote(os.path.join(folder, "tasks.json"))))
        array = "0-%d" % (len(tasks) - 1)
        if args.throttle:
            array += "%%%d" % args.throttle
        array_id = sbatch(["--array=" + array, "--job-name=vant-sweep",
                           "--output=" + os.path.join(folder, "task-%A_%a.log")] + extra +
                          [script])
        sys.stderr.write("vant-sweep: submitted job array %s (%d tasks, %d runs)\n" % (
            array_id, len(tasks), len(todo)))
        dependency = ["--dependency=afterok:" + array_id]
    aggregate = [python, me, "aggregate", "--out", shlex.quote(out), "-o",
                 shlex.quote(os.path.join(out, "aggregate.csv")),
                 "--columns", shlex.quote(args.columns)]
    if args.model:
        aggregate += ["--model", "--vant-model",
                      shlex.quote(find_program(args.vant_model, "vant-model"))]
    script = os.path.join(folder, "aggregate.sh")
    write_script(script, " ".join(aggregate))
    aggregate_id = sbatch(dependency + ["--job-name=vant-sweep-aggregate",
                                        "--output=" + os.path.join(folder, "aggregate-%j.log")]
                          + extra + [script])
    sys.stderr.write("vant-sweep: submitted aggregation job %s -> %s\n" % (
        aggregate_id, os.path.join(out, "aggregate.csv")))
    if not args.wait:
        return 0
    ids = [aggregate_id] + ([dependency[0].split(":")[1]] if dependency else [])
    if not wait_for(ids, aggregate_id, folder):
        return 1
    records, _ = read_segments(os.path.join(out, "runs"))
    find = accepted_groups(out)
    done = {(r["key"], r["seed"]) for r in records
            if find(r["program"].get("id")) == find(job.program.id)}
    missing = [run for run in todo if (run.point.key, run.seed) not in done]
    if missing:
        sys.stderr.write("vant-sweep: %d runs have no result; see %s\n" % (len(missing), folder))
        return 1
    return 0


def wait_for(ids, aggregate_id, folder):
    """Waits until the jobs have left the queue; False when the aggregation
    job can never start (a task failed), having cancelled it."""
    errors = 0
    while True:
        queue = subprocess.run(["squeue", "-h", "-o", "%i %T %r", "-j", ",".join(ids)],
                               capture_output=True, text=True)
        lines = [line for line in queue.stdout.splitlines() if line.strip()]
        if queue.returncode != 0:
            if "Invalid job id" in queue.stderr:
                return True  # ended and already forgotten by the controller
            errors += 1
            if errors > 60:
                raise FailError("squeue keeps failing: %s" % queue.stderr.strip())
            time.sleep(1)
            continue
        errors = 0
        if not lines:
            return True
        if any("DependencyNeverSatisfied" in line for line in lines):
            subprocess.run(["scancel", aggregate_id])
            sys.stderr.write("vant-sweep: some array tasks failed, so the aggregation job was "
                             "cancelled; see the task logs in %s\n" % folder)
            return False
        time.sleep(1)


def command_task(args):
    """One array task: the runs listed under its index, one after another,
    by the program the sweep was planned with."""
    with open(args.tasks) as handle:
        plan = json.load(handle)
    program = Program(plan["program"]["path"])
    program.identify(1)
    if program.id != plan["program"]["id"]:
        raise FailError("%s is now %s, not %s as when the sweep was submitted" % (
            program.path, program.id, plan["program"]["id"]))
    program.measures = plan["measures"]
    job = Job(program, plan["timeout"], plan["stations"], plan["distributions"],
              plan["strict"])
    remove_stale_temporaries(plan["out"])
    writer = Batches(os.path.join(plan["out"], "runs"), seconds=30)
    failed = 0
    for item in plan["tasks"][args.index]:
        run = run_of_list(item)
        command = job.command(run.point.given, run.seed)
        result = run_one(command, job.setup())
        if result[0]:
            writer.add(job.record(run, result[1], result[2]))
        else:
            failed += 1
            sys.stderr.write("vant-sweep: run failed: %s\n%s\n" % (shlex.join(command), result[1]))
    writer.flush()
    return 1 if failed else 0
