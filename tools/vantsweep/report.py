"""The program's report: its one reader, and what each measure is (as the
program lists its columns).

A run at debug=1 prints, in this order, the station rows (pdf_nodes=1), the
idle-run distribution (pdf_idle=1), the service-time distribution
(pdf_delay=1), then the network's header and row. Each block is a header line
of names and rows of comma-separated numbers. A report counts only when it
parses in full as its header says: every asked block there, every value a
number, every probability in 0..1, every count at least 0. -999.9, the
program's mark for a quotient without divisor, is kept as printed and read
as missing."""

import math
import re
from typing import NamedTuple, Optional

UNDEFINED = -999.9

# The one warning a run prints after it has run: its loaded stations' queues
# grew, so its sojourn and delay cover the delivered frames only.
BEYOND_SATURATION = "Warning: the stations were beyond saturation"


def run_warnings(stderr):
    """A finished run's standard error -> (beyond saturation, its other
    Warning: lines)."""
    lines = [line for line in stderr.splitlines() if line.startswith("Warning:")]
    beyond = any(line.startswith(BEYOND_SATURATION) for line in lines)
    return beyond, [line for line in lines if not line.startswith(BEYOND_SATURATION)]

# The columns aggregate, plot and a finished run show when none are asked.
DEFAULT_COLUMNS = ["S", "Pc_node", "T", "t_coll"]

# The program's row of measures comes from the program itself: `vant
# list=columns` prints one line per column (name, unit, default|named,
# meaning), which read_columns (program.py) reads through parse_columns and
# use_columns installs here. What a measure's kind is follows from its unit:
# a probability lies in 0..1 and a count of these units is at least 0.
PROBABILITY_UNIT = "probability"
COUNT_UNITS = {"stations", "frames", "slots", "busy periods", "attempts", "collisions"}
# Measures that are no column of the row: a grid's load, a distribution's
# count, a station row's id.
OTHER_MEASURES = {"load": ("offered load per station", "frames/s", ""),
                  "count": ("count", "", "n"), "id": ("station", "", "n")}


class Column(NamedTuple):
    name: str
    unit: str
    named: bool      # printed only when stats= names it
    meaning: str


def parse_columns(stdout):
    """`vant list=columns` -> [Column]; ReportError when it is not that."""
    columns = []
    for line in stdout.splitlines():
        fields = line.split("\t")
        if len(fields) != 4 or not fields[0] or fields[2] not in ("default", "named"):
            raise ReportError("not a column list: %s" % line[:80])
        columns.append(Column(fields[0], fields[1], fields[2] == "named", fields[3]))
    if not columns:
        raise ReportError("an empty column list")
    return columns


def kind_of(unit):
    return "p" if unit == PROBABILITY_UNIT else "n" if unit in COUNT_UNITS else ""


# name -> (what it is, unit, kind): kind "p" a probability, "n" a count.
MEASURES = dict(OTHER_MEASURES)
COLUMNS = []  # the program's columns, in order, as use_columns installed them
_INSTALLED = []  # whether use_columns ran (it may install no column at all)


def use_columns(columns):
    """Installs the program's columns as the measures' names, units and kinds."""
    COLUMNS[:] = columns
    MEASURES.clear()
    MEASURES.update(OTHER_MEASURES)
    MEASURES.update((c.name, (c.meaning, c.unit, kind_of(c.unit))) for c in columns)
    _KINDS.clear()
    _INSTALLED[:] = [True]


def measures():
    """MEASURES, once the columns of the default program (build/vant, else
    vant on PATH) are installed when nothing installed any; a program that
    cannot list its columns leaves only the names (no units, no checks)."""
    if not _INSTALLED:
        from .program import find_program, read_columns
        use_columns(read_columns(find_program(None, "vant")) or [])
    return MEASURES


# The distributions a run can keep: the option that prints each, and its
# first column (of whole slots).
DISTRIBUTIONS = {"idle": ("pdf_idle", "idle_slots"), "delay": ("pdf_delay", "delay_slots"),
                 "sojourn": ("pdf_sojourn", "sojourn_slots")}
DISTRIBUTION_NAMES = " and ".join(  # for messages: "delay, idle and sojourn"
    [", ".join(sorted(DISTRIBUTIONS)[:-1]), sorted(DISTRIBUTIONS)[-1]])
STATIONS_HEAD = "id"


def label(name):
    """'delay' -> 'MAC service time (s)'; a name it does not know, as is. A
    unit that the text names already, a probability or a share is left out."""
    what, unit, _ = measures().get(name, (name, "", ""))
    bare = (not unit or unit == PROBABILITY_UNIT or unit.startswith("share")
            or re.search(r"\b%s\b" % re.escape(unit), what))
    return what if bare else "%s (%s)" % (what, unit)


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
    kind = measures().get(name, ("", "", ""))[2]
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
        of = [measures().get(name, ("", "", ""))[2] for name in columns]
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
