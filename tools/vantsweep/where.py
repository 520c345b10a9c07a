"""`--where`: the points a command reads, picked by their parameters. One
rule for aggregate, export, plot and plot --ccdf: values compare as the
program reads them (grid.same_value), a name given again adds a value, the
names combine with "and", and a filter that keeps nothing is an error that
lists the values there are."""

from .errors import SweepError
from .grid import parse_where, same_value


def sort_key(text):
    try:
        return (0, float(text), text)
    except ValueError:
        return (1, 0.0, text)


def listing(values):
    values = sorted(set(values), key=sort_key)
    shown = ", ".join("'%s'" % v if v == "" else v for v in values[:12])
    return shown + (" ... (%d values)" % len(values) if len(values) > 12 else "")


def nothing_left(name, asked, present, first):
    return SweepError("--where %s matches no point%s: %s is %s there" % (
        " --where ".join("%s=%s" % (name, v) for v in asked),
        "" if first else " that the filters before it keep", name,
        listing(present) or "never set"))


def select_records(records, items):
    """The records whose params match every --where item."""
    wanted = parse_where(items)
    for index, (name, asked) in enumerate(wanted.items()):
        if records and not any(name in r["params"] for r in records):
            raise SweepError("--where: no parameter '%s'" % name)
        kept = [r for r in records if any(same_value(r["params"].get(name), v) for v in asked)]
        if not kept and records:
            raise nothing_left(name, asked, [r["params"].get(name, "") for r in records],
                               index == 0)
        records = kept
    return records


def select_rows(frame, items):
    """The rows of an aggregate table (values as text) that match."""
    wanted = parse_where(items)
    for index, (name, asked) in enumerate(wanted.items()):
        if name not in frame:
            raise SweepError("--where: no parameter '%s' in the table" % name)
        keep = frame[name].map(lambda stored: any(same_value(stored, v) for v in asked))
        if not keep.any() and len(frame):
            raise nothing_left(name, asked, list(frame[name]), index == 0)
        frame = frame[keep]
    return frame
