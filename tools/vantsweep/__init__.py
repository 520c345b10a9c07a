"""vant-sweep as a package: one concern per module, imports going one way.

  errors, grid, report      the bottom: pure values (grid, report) and errors
  program                   the simulator: identity, measures, check=1
  store, results            the result folder: files, records, old formats
  local, slurm              the runners
  sweep                     `run`: from a grid to the missing runs
  aggregate, export, plot   reading the results back
  cli                       arguments and the command handlers

Importing it changes nothing in the process; cli.main does what a program
must (umask, host name, signals)."""

from .cli import main
from .grid import Axis, Point, Run, parse_grid, parse_seeds, point_key
from .report import Report, parse_report

__all__ = ["main", "Axis", "Point", "Run", "parse_grid", "parse_seeds", "point_key", "Report",
           "parse_report"]
