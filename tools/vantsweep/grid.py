"""Grids, seeds and point identity: values in, values out. No files, no
processes, no globals, so that one table test covers each function.

A grid is a list of axes. An axis is one option with its values, or a zip
group: several options whose values pair in order (--zip), so that the group
adds one dimension, not one per option. Values are kept as lists and ranges
until the whole count is known, so that 1..10^20 is refused, not built."""

import hashlib
import itertools
import json
from typing import List, NamedTuple, Tuple

from .errors import SweepError

ZIP = "--zip"  # in a grid file, the word before an item that pairs
MAX_GRID_FILE_BYTES = 1 << 20


class Axis(NamedTuple):
    names: Tuple[str, ...]  # one option, or the options of a zip group
    parts: tuple            # per name: lists and ranges, unexpanded

    def count(self):
        return count_of(self.parts[0])

    def values(self):
        """The axis's values, each a tuple with one value per name."""
        return list(zip(*[expand(parts) for parts in self.parts]))


class Point(NamedTuple):
    given: Tuple[Tuple[str, str], ...]  # the options as the grid gives them
    params: dict                        # every effective value, by option
    key: str                            # the identity of params
    swept: Tuple[str, ...]              # the options the grid sweeps


class Run(NamedTuple):
    point: Point
    seed: int


class DecimalRange(NamedTuple):
    """A range of decimals, A..B:STEP (0.1..1.2:0.1), its values written as
    decimals (0.3, not 0.30000000000000004)."""
    low: object   # decimal.Decimal, imported only by a grid that has one
    step: object
    count: int

    def __iter__(self):
        return (str(self.low + i * self.step) for i in range(self.count))


def size(part):
    """Values in a list or a range; len() of a range overflows past 2^63."""
    if isinstance(part, DecimalRange):
        return part.count
    if isinstance(part, range):
        return max(0, (part.stop - part.start + part.step - 1) // part.step)
    return len(part)


def count_of(parts):
    return sum(size(part) for part in parts)


def expand(parts):
    return [str(value) for part in parts for value in part]


def decimal_range(part, low, high, step, what):
    """A..B:STEP of decimals -> DecimalRange; a step is required."""
    import decimal
    try:
        low, high = decimal.Decimal(low), decimal.Decimal(high)
        step = decimal.Decimal(step) if step else None
    except decimal.InvalidOperation:
        raise SweepError("bad range '%s' in %s (want A..B or A..B:STEP)" % (part, what))
    if not all(v.is_finite() for v in (low, high, step or low)):
        raise SweepError("bad range '%s' in %s (want A..B or A..B:STEP)" % (part, what))
    if step is None:
        raise SweepError("range '%s' in %s: a range of decimals needs a step, e.g. %s..%s:0.1"
                         % (part, what, low, high))
    if step <= 0:
        raise SweepError("bad range '%s' in %s: the step must be positive" % (part, what))
    if high < low:
        raise SweepError("empty range '%s' in %s: A..B needs A <= B" % (part, what))
    with decimal.localcontext() as context:
        context.prec = 200  # the count of 0..1e30:0.1 is exact, and refused by its size
        try:
            count = int((high - low) // step) + 1
        except decimal.DecimalException:
            raise SweepError("range '%s' in %s has too many values to count" % (part, what))
    return DecimalRange(low, step, count)


def value_parts(text, what):
    """'5,10,20' or '5..50:5' or '1..3' or '0.1..1.2:0.1' -> list of lists
    and ranges, unexpanded."""
    parts = []
    for part in text.split(","):
        if ".." in part:
            bounds, _, step = part.partition(":")
            low, _, high = bounds.partition("..")
            try:
                low, high, step = int(low), int(high), int(step or 1)
            except ValueError:
                if what == "--seeds":
                    raise SweepError("bad range '%s' in %s (want A..B or A..B:STEP)" % (
                        part, what))
                parts.append(decimal_range(part, low, high, step, what))
                continue
            if step <= 0:
                raise SweepError("bad range '%s' in %s: the step must be positive" % (part, what))
            if high < low:
                raise SweepError("empty range '%s' in %s: A..B needs A <= B" % (part, what))
            parts.append(range(low, high + 1, step))
        else:
            parts.append([part])
    return parts


def split_item(token, lists=frozenset()):
    """NAME=V1,V2 (ranges too), NAME:=LITERAL, or a list option's NAME=VALUE
    (taken whole) -> (name, parts)."""
    name, equals, value = token.partition("=")
    if not equals:
        raise SweepError("grid item '%s' is not NAME=VALUES" % token)
    literal = name.endswith(":")
    name = name[:-1] if literal else name
    if not name:
        raise SweepError("grid item '%s' has no name" % token)
    if any(c in value for c in "\0\n\r"):
        raise SweepError("the value of '%s' holds a line break or NUL" % name)
    if literal or name in lists:
        return name, [[value]]
    return name, value_parts(value, name)


def needs_lists(tokens, zips=()):
    """Whether a grid cannot be read without knowing which options take a
    list whole: an item holds a comma (not NAME:=) or a name comes twice."""
    names = []
    for token in list(tokens) + list(zips):
        name, equals, value = token.partition("=")
        if not equals or name.endswith(":"):
            continue
        if "," in value or name in names:
            return True
        names.append(name)
    return False


def parse_grid(tokens, zips=(), lists=frozenset()):
    """Grid items (a grid file's words first, where '--zip' marks the next
    item as paired) and --zip items -> [Axis], in the order given, the zip
    group last. `lists`: the options whose single value is a list (the
    program says which, Program.list_options): a comma in their value is
    part of it, and such an option given twice has two values; any other
    option given twice is an error."""
    plain, paired = [], []
    tokens = list(tokens)
    index = 0
    while index < len(tokens):
        if tokens[index] == ZIP:
            if index + 1 == len(tokens):
                raise SweepError("'%s' at the end of the grid file names no item" % ZIP)
            paired.append(split_item(tokens[index + 1], lists))
            index += 2
            continue
        plain.append(split_item(tokens[index], lists))
        index += 1
    paired += [split_item(item, lists) for item in zips]
    axes, where = [], {}
    for name, parts in plain:
        if name in where and name in lists:
            old = axes[where[name]]
            axes[where[name]] = Axis(old.names, (old.parts[0] + parts,))
            continue
        if name in where:
            raise SweepError("option '%s' is given twice in the grid" % name)
        where[name] = len(axes)
        axes.append(Axis((name,), (parts,)))
    if paired:
        names = [name for name, _ in paired]
        for name in names:
            if name in where or names.count(name) > 1:
                raise SweepError("option '%s' is given twice in the grid" % name)
        counts = [count_of(parts) for _, parts in paired]
        if len(set(counts)) > 1:
            raise SweepError("--zip needs as many values on each axis: %s" % ", ".join(
                "%s has %d" % (name, count) for name, count in zip(names, counts)))
        axes.append(Axis(tuple(names), tuple(parts for _, parts in paired)))
    return axes


def grid_size(axes, limit):
    """The number of points, or limit + 1 as soon as it passes limit."""
    total = 1
    for axis in axes:
        total *= axis.count()
        if total > limit:
            return limit + 1
    return total


def combinations(axes):
    """Every point's given options: [(name, value), ...], first axis outermost."""
    for combo in itertools.product(*[axis.values() for axis in axes]):
        yield tuple((name, value) for axis, values in zip(axes, combo)
                    for name, value in zip(axis.names, values))


def grid_text_tokens(text, where):
    """A grid file's text -> its words: shell words, '#' comments."""
    import shlex
    tokens = []
    for number, line in enumerate(text.splitlines(), 1):
        try:
            tokens.extend(shlex.split(line, comments=True))
        except ValueError as error:
            raise SweepError("%s, line %d: %s" % (where, number, error))
    return tokens


MAX_SEED = 4294967295


def parse_seeds(text, max_runs):
    parts = value_parts(text, "--seeds")
    if count_of(parts) > max_runs:
        raise SweepError("--seeds %s lists %d seeds, more than --max-runs %d" % (
            text, count_of(parts), max_runs))
    seeds, seen = [], set()
    for part in parts:
        if isinstance(part, range):
            if part.start < 0 or part[-1] > MAX_SEED:
                raise SweepError("seeds %s..%s are outside 0..%d" % (
                    part.start, part[-1], MAX_SEED))
            values = part
        else:
            try:
                values = [int(part[0])]
            except ValueError:
                raise SweepError("bad seed '%s': seeds are whole numbers, lists of them and "
                                 "ranges A..B, e.g. --seeds 1..10 or 1,2,7" % part[0])
            if not 0 <= values[0] <= MAX_SEED:
                raise SweepError("seed %d is outside 0..%d" % (values[0], MAX_SEED))
        for seed in values:
            if seed not in seen:
                seen.add(seed)
                seeds.append(seed)
    return seeds


def seed_intervals(seeds):
    """Sorted seeds as [[low, high], ...]: a plan of 1..100000 stays small."""
    intervals: List[List[int]] = []
    for seed in sorted(seeds):
        if intervals and seed == intervals[-1][1] + 1:
            intervals[-1][1] = seed
        else:
            intervals.append([seed, seed])
    return intervals


def seeds_of(intervals):
    return {seed for low, high in intervals for seed in range(low, high + 1)}


def point_key(params):
    canonical = json.dumps(sorted(params.items()), separators=(",", ":"))
    return hashlib.sha1(canonical.encode()).hexdigest()[:16]


def parse_where(items):
    """--where NAME=VALUE items -> {name: [values]}, names in the order
    given. A name given again adds a value (either matches); a comma is
    part of the value, as in a list option's (topology=0:1,2)."""
    wanted = {}
    for item in items:
        name, equals, value = item.partition("=")
        if not equals or not name:
            raise SweepError("--where %s: want NAME=VALUE (repeat it for several values)"
                             % item)
        values = wanted.setdefault(name, [])
        if value not in values:
            values.append(value)
    return wanted


def as_number(text):
    try:
        value = float(text)
    except (TypeError, ValueError):
        return None
    return value if value == value else None


def same_value(stored, asked):
    """Whether a stored parameter value is the one asked for, as the program
    reads values: numbers as numbers (6e6 is 6000000, 14.470 is 14.47),
    anything else as text."""
    if stored == asked:
        return True
    a, b = as_number(stored), as_number(asked)
    return a is not None and a == b


def describe(params, names):
    return " ".join("%s=%s" % (name, params.get(name, "")) for name in names) or "(defaults)"
