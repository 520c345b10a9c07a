"""vant-model's answers for points, cached in the result folder.

OUT/model/ holds JSON-lines files, one line per solved point: the model
program's identity (the SHA-256 of its file), the point's key and the row
it printed. A point is solved once per program; a rebuilt model that is a
different file solves it again. Files are written whole (store.write_file),
so sweeps that solve at once only duplicate work, never damage it. The
saturation rate that `rho` needs comes from the same cache."""

import concurrent.futures
import hashlib
import json
import os
import shlex
import shutil

from .errors import FailError
from .program import capture
from .report import ReportError, number, parse_report
from .store import read_json_lines, segment_name, write_file

FOLDER = "model"


def program_identity(path):
    resolved = path if os.sep in path else shutil.which(path)
    try:
        with open(resolved, "rb") as handle:
            return hashlib.sha256(handle.read()).hexdigest()
    except (OSError, TypeError):
        return None


def solve(program, given):
    """vant-model's row for a point's options: {column: float} without the
    point's own parameters (nn, W, m)."""
    command = [program] + ["%s=%s" % tuple(pair) for pair in given] + ["debug=1"]
    done = capture(command)
    try:
        parsed = parse_report(done.stdout) if done.returncode == 0 else None
    except ReportError:
        parsed = None
    if parsed is None:
        raise FailError("%s failed: %s" % (shlex.join(command), done.stderr.strip()))
    return {name: float(value) for name, value in zip(parsed.columns, parsed.values)
            if name not in ("nn", "W", "m")}


class Cache:
    """The model rows of one result folder for one model program."""

    def __init__(self, out, program):
        self.out = out
        self.program = program
        self.identity = program_identity(program)
        self.rows = {}
        if out and self.identity:
            for entry in read_json_lines(os.path.join(out, FOLDER)):
                if (isinstance(entry, dict) and entry.get("program") == self.identity
                        and isinstance(entry.get("row"), dict)):
                    self.rows[entry.get("key")] = entry["row"]

    def rows_of(self, points, progress=True):
        """{key: row} for [(key, given)], solving in parallel the points that
        are not cached (with a progress bar when there are any) and keeping
        their rows."""
        todo = {key: given for key, given in points if key not in self.rows}
        if todo:
            from .local import progress_bar
            bar = progress_bar(len(todo), progress, unit="point",
                               description="solving the model")
            solved = {}
            try:
                with concurrent.futures.ThreadPoolExecutor(
                        max_workers=os.cpu_count() or 1) as pool:
                    futures = {pool.submit(solve, self.program, given): key
                               for key, given in todo.items()}
                    for future in concurrent.futures.as_completed(futures):
                        solved[futures[future]] = future.result()
                        if bar:
                            bar.update(1)
            finally:
                if bar:
                    bar.close()
                self.keep(solved)
        return {key: self.rows[key] for key, _ in points}

    def keep(self, solved):
        self.rows.update(solved)
        if not solved or not self.out or not self.identity:
            return
        text = "".join(json.dumps({"program": self.identity, "key": key, "row": row},
                                  separators=(",", ":")) + "\n"
                       for key, row in sorted(solved.items()))
        write_file(os.path.join(self.out, FOLDER, segment_name()), text)


def saturation_rate(row, params):
    """Frames per second per station at saturation, from Bianchi's model:
    its throughput T counts DATA + APP bits per delivered frame."""
    bits = (number(params.get("DATA", "")) or 0) + (number(params.get("APP", "")) or 0)
    stations = number(params.get("nn", "")) or 0
    if not bits or not stations or "T" not in row:
        return None
    return row["T"] / (bits * stations)
