"""The program's report: its one reader, and what each measure is.

A run at debug=1 prints, in this order, the station rows (pdf_nodes=1), the
idle-run distribution (pdf_idle=1), the service-time distribution
(pdf_delay=1), then the network's header and row. Each block is a header line
of names and rows of comma-separated numbers. A report counts only when it
parses in full as its header says: every asked block there, every value a
number, every probability in 0..1, every count at least 0. -999.9, the
program's mark for a quotient without divisor, is kept as printed and read
as missing."""

import math
from typing import NamedTuple, Optional

UNDEFINED = -999.9

# The columns aggregate, plot and a finished run show when none are asked.
DEFAULT_COLUMNS = ["S", "Pc_node", "T", "t_coll"]

# name -> (what it is, unit, kind): kind "p" a probability, "n" a count.
# The README's report tables, for labels and for the checks.
MEASURES = {
    "nn": ("number of stations", "", "n"), "B": ("PHY data rate", "bit/s", ""),
    "DATA": ("payload", "bits", ""), "L": ("data transmission", "slots", ""),
    "slotsDATA": ("data frame", "slots", ""), "APP": ("application header", "bits", ""),
    "W": ("minimum contention window", "slots", ""), "m": ("maximum backoff stage", "", ""),
    "time": ("simulated time", "s", ""), "steps": ("slots elapsed", "slots", "n"),
    "attempts": ("busy periods", "", "n"), "frames": ("frames received", "frames", "n"),
    "collisions": ("collisions", "", "n"), "attempts_node": ("attempts per station", "", "n"),
    "frames_node": ("frames per station", "frames", "n"),
    "collisions_node": ("collisions per station", "", "n"),
    "Ps": ("share of busy periods that succeed", "", "p"),
    "Pc": ("share of busy periods that collide", "", "p"),
    "Pb": ("share of busy slots", "", "p"), "Pi": ("share of idle slots", "", "p"),
    "Ps_node": ("success probability of an attempt", "", "p"),
    "Pc_node": ("collision probability of an attempt", "", "p"),
    "Pi_node": ("share of a station's slots in backoff", "", "p"),
    "Pb_node": ("share of a station's slots transmitting", "", "p"),
    "T": ("throughput", "bit/s", ""), "T_app": ("payload throughput", "bit/s", ""),
    "S": ("normalised throughput S", "", ""), "S_app": ("normalised payload throughput", "", ""),
    "S_slots": ("share of slots carrying a success", "", "p"),
    "S_frac": ("share of time carrying payload", "", ""),
    "T_node": ("throughput per station", "bit/s", ""),
    "S_node": ("normalised throughput per station", "", ""),
    "t_coll": ("mean collision length", "s", ""),
    "t_coll_slots": ("mean collision length", "slots", ""),
    "pktps": ("frames per second", "frames/s", ""),
    "pktps_node": ("frames per second per station", "frames/s", ""),
    "drops": ("frames dropped at the retry limit", "frames", "n"),
    "fairness": ("Jain's fairness index", "", "p"),
    "delay": ("MAC service time", "s", ""), "delay_slots": ("MAC service time", "slots", ""),
    "delay_std": ("std of the MAC service time", "s", ""),
    "delay_p50": ("median MAC service time", "s", ""),
    "delay_p99": ("99th percentile of the MAC service time", "s", ""),
    "offered": ("frames offered", "frames", "n"),
    "lost": ("frames lost to full queues", "frames", "n"),
    "queue_empty": ("share of time a queue is empty", "", "p"),
    "sojourn": ("sojourn time", "s", ""), "sojourn_std": ("std of the sojourn time", "s", ""),
    "sojourn_p50": ("median sojourn time", "s", ""),
    "sojourn_p99": ("99th percentile of the sojourn time", "s", ""),
    "load": ("offered load per station", "frames/s", ""),
    "count": ("count", "", "n"), "id": ("station", "", "n"),
}
# Measures that the program prints only when stats= names them.
EXTRA_MEASURES = ["drops", "fairness", "delay", "delay_slots", "delay_std", "delay_p50",
                  "delay_p99", "offered", "lost", "queue_empty", "sojourn", "sojourn_std",
                  "sojourn_p50", "sojourn_p99"]
# The distributions a run can keep: the option that prints each, and its
# first column (of whole slots).
DISTRIBUTIONS = {"idle": ("pdf_idle", "idle_slots"), "delay": ("pdf_delay", "delay_slots"),
                 "sojourn": ("pdf_sojourn", "sojourn_slots")}
DISTRIBUTION_NAMES = " and ".join(  # for messages: "delay, idle and sojourn"
    [", ".join(sorted(DISTRIBUTIONS)[:-1]), sorted(DISTRIBUTIONS)[-1]])
STATIONS_HEAD = "id"


def label(name):
    """'delay' -> 'MAC service time (s)'; a name it does not know, as is."""
    what, unit, _ = MEASURES.get(name, (name, "", ""))
    return "%s (%s)" % (what, unit) if unit else what


class Report(NamedTuple):
    columns: list
    values: list
    stations: Optional[dict]   # {"columns": [...], "rows": [[...], ...]}
    distributions: dict        # name -> {"columns": [...], "rows": [...]} (counts > 0 only)


class ReportError(Exception):
    """A report that does not parse as its header says."""


def number(text):
    try:
        value = float(text)
    except ValueError:
        return None
    return value if math.isfinite(value) else None


def value_fault(name, text):
    """Why one printed value cannot be stored, or None."""
    value = number(text)
    if value is None:
        return "%s=%s is not a number" % (name, text)
    if value == UNDEFINED:
        return None
    kind = MEASURES.get(name, ("", "", ""))[2]
    if kind == "p" and not 0 <= value <= 1:
        return "%s=%s is a probability outside 0..1" % (name, text)
    if kind == "n" and value < 0:
        return "%s=%s is a count below 0" % (name, text)
    return None


_KINDS = {}  # tuple of column names -> (indices of probabilities, of counts)


def _kinds(columns):
    key = tuple(columns)
    kinds = _KINDS.get(key)
    if kinds is None:
        of = [MEASURES.get(name, ("", "", ""))[2] for name in columns]
        kinds = _KINDS[key] = ([i for i, k in enumerate(of) if k == "p"],
                               [i for i, k in enumerate(of) if k == "n"])
    return kinds


def row_fault(columns, values):
    if len(columns) != len(values):
        return "%d names but %d values" % (len(columns), len(values))
    # Nearly every row is sound: test it in bulk, and name the fault value by
    # value only when there is one. Every run of a sweep prints the same
    # header, so the kinds of its columns are looked up once.
    try:
        numbers = list(map(float, values))
    except ValueError:
        numbers = None
    if numbers is not None and all(map(math.isfinite, numbers)):
        probabilities, counts = _kinds(columns)
        if (all(0 <= numbers[i] <= 1 or numbers[i] == UNDEFINED for i in probabilities) and
                all(numbers[i] >= 0 or numbers[i] == UNDEFINED for i in counts)):
            return None
    for name, text in zip(columns, values):
        fault = value_fault(name, text)
        if fault:
            return fault
    return None


def record_fault(record):
    """Why a stored record's values cannot be used, or None."""
    return row_fault(record["columns"], record["values"])


def split(line):
    return list(map(str.strip, line.split(",")))


def blocks_of(stdout):
    """Lines -> [(header, rows)]: a line whose first field is no number
    starts a block."""
    blocks = []
    for line in stdout.splitlines():
        if not line.strip():
            continue
        fields = split(line)
        if number(fields[0]) is None and not fields[0].startswith("-"):
            blocks.append((fields, []))
        elif blocks:
            blocks[-1][1].append(fields)
        else:
            raise ReportError("a row before any header: %s" % line[:80])
    return blocks


def parse_report(stdout, measures=None, stations=False, distributions=()):
    """debug=1 output -> Report; ReportError says what does not parse.
    `measures`: the columns the header must name, in order (None: any)."""
    blocks = blocks_of(stdout)
    if not blocks:
        raise ReportError("no report on standard output")
    columns, rows = blocks[-1]
    if measures is not None and columns != list(measures):
        missing = [m for m in measures if m not in columns]
        raise ReportError("column %s missing from the report" % missing[0] if missing else
                          "the report's header is not the one asked for")
    if len(rows) != 1:
        raise ReportError("%d rows under the report's header, not 1" % len(rows))
    fault = row_fault(columns, rows[0])
    if fault:
        raise ReportError(fault)
    heads = {STATIONS_HEAD: "stations"}
    heads.update((head, name) for name, (_, head) in DISTRIBUTIONS.items())
    found = {}
    for head, block_rows in blocks[:-1]:
        what = heads.get(head[0])
        if what is None or what in found:
            raise ReportError("an unexpected block headed '%s'" % ", ".join(head)[:60])
        for row in block_rows:
            fault = row_fault(head, row)
            if fault:
                raise ReportError("%s: %s" % (what, fault))
        found[what] = {"columns": head, "rows": block_rows}
    for what in (["stations"] if stations else []) + list(distributions):
        if what not in found:
            raise ReportError("no %s block in the output" % (
                "station" if what == "stations" else what + " distribution"))
    kept = {}
    for name in distributions:
        block = found[name]
        kept[name] = {"columns": block["columns"],
                      "rows": [row for row in block["rows"] if number(row[1]) != 0]}
    return Report(columns, rows[0], found.get("stations") if stations else None, kept)
