#!/usr/bin/env python3
"""Checks that the C++ sources keep their layers.

The folders are layers, each above those it may include:

    support  <  stats  <  params  <  core/medium  <  core/engines, core/report  <  core, model

The rules of the medium (core/medium) know no engine and no report; the
engines and the report stand side by side above it and include neither
each other; the driver (core/) and the analytical models (model/) are on
top. A unit (a header and its source) may include only units of its own
layer or of a lower one, and no chain of includes between units comes back
to where it started. No unit is longer than 600 lines. Prints every breach
and exits 1 if there is one.

    tools/check-layers.py [ROOT]
"""

import os
import re
import sys

RANKS = {"support": 0, "stats": 1, "params": 2, "core/medium": 3, "core/engines": 4,
         "core/report": 4, "core": 5, "model": 5}
MAX_UNIT_LINES = 600
INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)


def layer(path):
    folder = os.path.dirname(path)
    return folder if folder in RANKS else None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    os.chdir(root)
    units = {}  # unit -> (lines, included units)
    for folder in RANKS:
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            unit = os.path.splitext(path)[0]
            with open(path, encoding="utf-8") as source:
                text = source.read()
            lines, includes = units.get(unit, (0, set()))
            includes |= {os.path.splitext(i)[0] for i in INCLUDE.findall(text)}
            units[unit] = (lines + text.count("\n"), includes)
    breaches = []
    for unit, (lines, includes) in sorted(units.items()):
        if lines > MAX_UNIT_LINES:
            breaches.append("%s: %d lines, more than %d" % (unit, lines, MAX_UNIT_LINES))
        own = layer(unit)
        for other in sorted(includes - {unit}):
            theirs = layer(other)
            if theirs is None or other not in units:
                continue
            if RANKS[theirs] > RANKS[own] or (RANKS[theirs] == RANKS[own] and theirs != own):
                breaches.append("%s (%s) includes %s (%s)" % (unit, own, other, theirs))
    # Include circles between units.
    state = {}

    def visit(unit, trail):
        state[unit] = 1
        for other in sorted(units[unit][1] - {unit}):
            if other not in units:
                continue
            if state.get(other) == 1:
                circle = trail[trail.index(other):] + [other]
                breaches.append("include circle: " + " -> ".join(circle))
            elif other not in state:
                visit(other, trail + [other])
        state[unit] = 2

    for unit in sorted(units):
        if unit not in state:
            visit(unit, [unit])
    for breach in breaches:
        print(breach)
    if breaches:
        return 1
    print("layers kept: %d units" % len(units))
    return 0


if __name__ == "__main__":
    sys.exit(main())
