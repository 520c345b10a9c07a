"""The result folder and the files the sweep writes.

OUT/runs/ holds JSON-lines files, one record per (point, seed); OUT/plans/
what each `run` asked for; OUT/format.json the folder's format. Every file is
written whole through a temporary file that is renamed, so a crash or a full
disk leaves no partial file, and several sweeps may write to one folder at
once. Output files that the user names (-o) are written through to what
they name (write_output)."""

import datetime
import json
import os
import re
import socket
import stat
import sys
import tempfile
import time

from .errors import FailError, SweepError
from .grid import seeds_of

TEMP_PREFIX = ".tmp-"
FORMAT = 2  # 1: before runs kept every measure (no format.json)
_SETTINGS = {}


def host():
    if "host" not in _SETTINGS:
        _SETTINGS["host"] = socket.gethostname()
    return _SETTINGS["host"]


def umask():
    """The process's umask, read once (reading it means setting it)."""
    if "umask" not in _SETTINGS:
        mask = os.umask(0o022)
        os.umask(mask)
        _SETTINGS["umask"] = mask
    return _SETTINGS["umask"]


class WriteError(FailError):
    def __init__(self, folder, error):
        FailError.__init__(self, "cannot write to %s: %s" % (
            folder, error.strerror or error))


def write_file(path, data, mode=None):
    """Writes text or bytes to path whole: a temporary file beside it,
    flushed, then renamed over it."""
    folder = os.path.dirname(path) or "."
    temp = None
    try:
        os.makedirs(folder, exist_ok=True)
        handle, temp = tempfile.mkstemp(dir=folder, prefix="%s%s-%d-" % (
            TEMP_PREFIX, host(), os.getpid()))
        os.fchmod(handle, mode if mode is not None else 0o666 & ~umask())
        with os.fdopen(handle, "wb") as stream:
            stream.write(data.encode() if isinstance(data, str) else data)
            stream.flush()
            os.fsync(stream.fileno())
        os.replace(temp, path)
    except OSError as error:
        if temp:
            try:
                os.remove(temp)
            except OSError:
                pass
        raise WriteError(folder, error)


def write_output(path, data):
    """Writes a file the user named, through to what the name is: a link's
    target (replaced atomically there), a FIFO or a character device written
    in place and never renamed over, a regular file replaced atomically with
    its permissions kept. Anything else is refused."""
    target = os.path.realpath(path)
    try:
        info = os.stat(target)
    except FileNotFoundError:
        return write_file(target, data)
    except OSError as error:
        raise WriteError(path, error)
    if stat.S_ISREG(info.st_mode):
        return write_file(target, data, mode=stat.S_IMODE(info.st_mode))
    if stat.S_ISFIFO(info.st_mode) or stat.S_ISCHR(info.st_mode):
        try:
            with open(target, "wb") as stream:
                stream.write(data.encode() if isinstance(data, str) else data)
        except OSError as error:
            raise WriteError(path, error)
        return None
    kind = "a directory" if stat.S_ISDIR(info.st_mode) else "not a file, FIFO or device"
    raise SweepError("cannot write to %s: it is %s" % (path, kind))


def segment_name():
    _SETTINGS["counter"] = _SETTINGS.get("counter", 0) + 1
    return "%s-%d-%d-%d.jsonl" % (host(), os.getpid(), time.time_ns(), _SETTINGS["counter"])


def remove_stale_temporaries(out):
    """Temporary files of writers that died (kill -9, a crash): this host's
    whose process is gone, other hosts' after a day."""
    removed = 0
    for folder in (out, os.path.join(out, "runs"), os.path.join(out, "plans")):
        try:
            names = os.listdir(folder)
        except OSError:
            continue
        for name in names:
            if not name.startswith(TEMP_PREFIX):
                continue
            path = os.path.join(folder, name)
            match = re.match(re.escape(TEMP_PREFIX) + r"(.*)-(\d+)-[^-]*$", name)
            stale = True
            if match and match.group(1) == host():
                try:
                    os.kill(int(match.group(2)), 0)
                    stale = False
                except ProcessLookupError:
                    pass
                except PermissionError:
                    stale = False
            elif match:
                try:
                    stale = time.time() - os.stat(path).st_mtime > 86400
                except OSError:
                    stale = False
            if stale:
                try:
                    os.remove(path)
                    removed += 1
                except OSError:
                    pass
    if removed:
        sys.stderr.write("vant-sweep: removed %d stale temporary files\n" % removed)


def json_lines(records):
    """Records as a result file holds them: one compact JSON object a line."""
    return "".join(json.dumps(r, separators=(",", ":")) + "\n" for r in records)


class Batches:
    """Collects result records and writes them as one file per batch: every
    `size` records or `seconds`, whichever comes first, and at the end."""

    def __init__(self, folder, size=200, seconds=2.0):
        self.folder = folder
        self.size = size
        self.seconds = seconds
        self.pending = []
        self.since = time.time()

    def add(self, record):
        self.pending.append(record)
        if len(self.pending) >= self.size or time.time() - self.since >= self.seconds:
            self.flush()

    def flush(self):
        if self.pending:
            write_file(os.path.join(self.folder, segment_name()), json_lines(self.pending))
            self.pending = []
        self.since = time.time()


def is_record(data):
    return (isinstance(data, dict) and isinstance(data.get("key"), str)
            and isinstance(data.get("seed"), int) and isinstance(data.get("params"), dict)
            and isinstance(data.get("columns"), list) and isinstance(data.get("values"), list)
            and len(data["columns"]) == len(data["values"])
            and isinstance(data.get("program"), dict))


def read_segment(path):
    """One result file -> (records, numbers of the lines that are none)."""
    good, bad = [], []
    with open(path, encoding="utf-8", errors="replace") as handle:
        for number, line in enumerate(handle, 1):
            try:
                data = json.loads(line)
            except ValueError:
                data = None
            if is_record(data):
                good.append(data)
            else:
                bad.append(number)
    return good, bad


def read_json_lines(folder):
    """Every JSON value of the *.jsonl files of a folder (none when it is
    missing); lines that are none are passed over."""
    values = []
    for name in segment_names(folder):
        try:
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as handle:
                for line in handle:
                    try:
                        values.append(json.loads(line))
                    except ValueError:
                        pass
        except FileNotFoundError:
            continue
        except OSError as error:
            raise FailError("cannot read %s: %s" % (folder, error.strerror))
    return values


def segment_names(folder):
    try:
        return sorted(n for n in os.listdir(folder) if n.endswith(".jsonl")
                      and not n.startswith("."))
    except FileNotFoundError:
        return []
    except OSError as error:
        raise FailError("cannot read %s: %s" % (folder, error.strerror))


def read_segments(folder):
    """Every record under folder -> (records, corrupt), corrupt being
    [(path, good records, what is wrong)]."""
    records, corrupt = [], []
    for name in segment_names(folder):
        path = os.path.join(folder, name)
        try:
            good, bad = read_segment(path)
        except FileNotFoundError:
            continue  # set aside by another sweep meanwhile
        except OSError as error:
            raise FailError("cannot read %s: %s" % (path, error.strerror))
        records.extend(good)
        if bad:
            corrupt.append((path, good, "line%s %s not a result record" % (
                "s" if len(bad) > 1 else "", ", ".join(map(str, bad[:5])) +
                (", ..." if len(bad) > 5 else ""))))
    return records, corrupt


def set_aside(corrupt):
    """Renames each damaged file *.corrupt, its good records copied into a
    file of their own first. Of two sweeps that find one damaged file, the
    one that renames it second finds it gone and simply goes on: its runs
    are done again, whoever kept the good records."""
    for path, good, why in corrupt:
        sys.stderr.write("vant-sweep: %s: %s; its runs will be done again (kept as %s)\n" % (
            path, why, os.path.basename(path) + ".corrupt"))
        if good:
            write_file(os.path.join(os.path.dirname(path), segment_name()), json_lines(good))
        try:
            os.replace(path, path + ".corrupt")
        except FileNotFoundError:
            pass
        except OSError as error:
            raise WriteError(os.path.dirname(path), error)


def drop_records(out, unwanted):
    """Rewrites the result files without the records that `unwanted` picks."""
    folder = os.path.join(out, "runs")
    for name in segment_names(folder):
        path = os.path.join(folder, name)
        try:
            records, _ = read_segment(path)
        except FileNotFoundError:
            continue
        except OSError as error:
            raise FailError("cannot read %s: %s" % (path, error.strerror))
        kept = [r for r in records if not unwanted(r)]
        if len(kept) == len(records):
            continue
        if kept:
            write_file(path, json_lines(kept))
        else:
            try:
                os.remove(path)
            except FileNotFoundError:
                pass
            except OSError as error:
                raise WriteError(folder, error)


def accepted_pairs(out):
    """The pairs of program identities that run --accept-program recorded in
    OUT/programs.json; none when the file is missing or unreadable."""
    try:
        with open(os.path.join(out, "programs.json")) as handle:
            return json.load(handle).get("accepted", [])
    except (OSError, ValueError, AttributeError):
        return []


def accept_programs(out, pairs):
    write_file(os.path.join(out, "programs.json"),
               json.dumps({"accepted": accepted_pairs(out) + pairs}, indent=1) + "\n")


def accepted_groups(out):
    """Program identities the user declared equal (run --accept-program)."""
    group = {}

    def find(x):
        while group.get(x, x) != x:
            x = group[x]
        return x
    for a, b in accepted_pairs(out):
        group[find(a)] = find(b)
    return find


def read_plan_files(out):
    """[(name, head, points)] of OUT/plans; a file that is none is named."""
    folder = os.path.join(out, "plans")
    plans = []
    try:
        names = sorted(n for n in os.listdir(folder) if n.endswith(".jsonl"))
    except OSError:
        return plans
    for name in names:
        try:
            with open(os.path.join(folder, name)) as handle:
                lines = handle.read().splitlines()
            head = json.loads(lines[0])
            points = [json.loads(line) for line in lines[1:]]
            for point in points:
                dict(head["defaults"], **point["set"])
                seeds_of(point["seeds"])
            plans.append((name, head, points))
        except FileNotFoundError:
            continue
        except (OSError, ValueError, KeyError, IndexError, TypeError):
            sys.stderr.write("vant-sweep: warning: %s is not a plan file; ignored\n"
                             % os.path.join(folder, name))
    return plans


def read_plans(out):
    """key -> (params, swept names, planned seeds, given) over every run."""
    plans = {}
    for _, head, points in read_plan_files(out):
        for point in points:
            params = dict(head["defaults"], **point["set"])
            old = plans.get(point["key"])
            seeds = seeds_of(point["seeds"])
            swept = head["swept"]
            if old:
                seeds |= old[2]
                swept = old[1] + [n for n in swept if n not in old[1]]
            # A plan of the first format lacks the options given: the values
            # that differ from the defaults stand for them.
            given = point.get("given") or (old[3] if old else sorted(point["set"].items()))
            plans[point["key"]] = (params, swept, seeds, given)
    return plans


def plan_text(defaults, swept, program_id, points, intervals):
    head = {"defaults": defaults, "swept": list(swept), "program": program_id,
            "made": datetime.datetime.now().isoformat(timespec="seconds")}
    lines = [json.dumps(head)]
    for point in points:
        changed = {g: v for g, v in point.params.items() if defaults.get(g) != v}
        lines.append(json.dumps({"key": point.key, "set": changed, "seeds": intervals,
                                 "given": [list(p) for p in point.given]}))
    return "\n".join(lines) + "\n"


def write_plan(out, text):
    write_file(os.path.join(out, "plans", segment_name()), text)


def folder_format(out):
    try:
        with open(os.path.join(out, "format.json")) as handle:
            return int(json.load(handle)["format"])
    except FileNotFoundError:
        has_any = any(os.path.isdir(os.path.join(out, d)) for d in ("runs", "plans"))
        return 1 if has_any else FORMAT
    except (OSError, ValueError, KeyError, TypeError):
        return 1


def claim_format(out):
    """Decides a folder's format once. A folder without format.json and
    without results is new: it gets the current format, its file linked
    into place whole, so that of two sweeps starting in it together one
    makes it and the other finds it (and neither takes the other's first
    files for an old format). One with results but no format.json is of
    the first format, and `convert` brings it to this one."""
    path = os.path.join(out, "format.json")
    if os.path.exists(path) or any(os.path.isdir(os.path.join(out, d))
                                   for d in ("runs", "plans")):
        return
    temp = None
    try:
        os.makedirs(out, exist_ok=True)
        handle, temp = tempfile.mkstemp(dir=out, prefix="%s%s-%d-" % (
            TEMP_PREFIX, host(), os.getpid()))
        os.fchmod(handle, 0o666 & ~umask())
        with os.fdopen(handle, "w") as stream:
            stream.write(json.dumps({"format": FORMAT}) + "\n")
            stream.flush()
            os.fsync(stream.fileno())
        os.link(temp, path)
    except FileExistsError:
        pass  # the other sweep made it
    except OSError as error:
        raise WriteError(out, error)
    finally:
        if temp:
            try:
                os.remove(temp)
            except OSError:
                pass


def mark_format(out):
    write_file(os.path.join(out, "format.json"), json.dumps({"format": FORMAT}) + "\n")
