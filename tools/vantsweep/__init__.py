"""vant-sweep as a package: one concern per module, imports going one way.

  errors, grid, report,     the bottom: pure values (grid, report,
  intervals                 intervals) and errors
  program                   the simulator: identity, measures, check=1,
                            its list options
  store, results            the result folder: files, records, old formats
  model, where              the model's cached rows; the points --where picks
  local, slurm              the runners
  rho, sweep                `run`: from a grid to the missing runs
  aggregate, export, plot,  reading the results back
  ccdf
  cli                       arguments and the command handlers

Importing it changes nothing in the process; cli.main does what a program
must (umask, host name, signals)."""

from .cli import main
from .grid import Axis, Point, Run, parse_grid, parse_seeds, point_key
from .report import Report, parse_report

__all__ = ["main", "Axis", "Point", "Run", "parse_grid", "parse_seeds", "point_key", "Report",
           "parse_report"]
