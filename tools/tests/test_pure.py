#!/usr/bin/python3
"""Table tests of the sweep's pure parts: grids, seeds, point identity and
the reader of the program's report. No processes, no files."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.realpath(__file__))))

from vantsweep.errors import SweepError  # noqa: E402
from vantsweep.grid import combinations, grid_size, parse_grid, parse_seeds, point_key  # noqa: E402
from vantsweep.program import canonical, parse_check  # noqa: E402
from vantsweep.report import (ReportError, label, measures, parse_columns,  # noqa: E402
                              parse_report, record_fault, use_columns)


def points(tokens, zips=()):
    return [" ".join("%s=%s" % pair for pair in given)
            for given in combinations(parse_grid(tokens, zips))]


class GridTest(unittest.TestCase):
    def test_grids_expand_as_written(self):
        for tokens, zips, expected in [
                (["nn=2..6:2"], [], ["nn=2", "nn=4", "nn=6"]),
                (["nn=1,3", "B=6,54"], [], ["nn=1 B=6", "nn=1 B=54", "nn=3 B=6", "nn=3 B=54"]),
                # Paired axes: two points, not four; the group after the plain axes.
                (["nn=10"], ["B=6000000,54000000", "DATA=1000,12000"],
                 ["nn=10 B=6000000 DATA=1000", "nn=10 B=54000000 DATA=12000"]),
                (["--zip", "B=6,54", "--zip", "DATA=1..2"], [], ["B=6 DATA=1", "B=54 DATA=2"]),
                # A list option keeps its commas; given twice, it has two values.
                (["topology=0:1,2:3"], [], ["topology=0:1,2:3"]),
                (["topology=0:1,2", "topology=0:1:2"], [],
                 ["topology=0:1,2", "topology=0:1:2"]),
                (["cw_min:=16,32"], [], ["cw_min=16,32"]),
                ([], [], [""])]:
            self.assertEqual(points(tokens, zips), expected, tokens)

    def test_bad_grids_are_refused_before_anything_is_built(self):
        for tokens, zips, message in [
                (["nn"], [], "not NAME=VALUES"), (["=5"], [], "has no name"),
                (["nn=1", "nn=2"], [], "given twice"), (["nn=5..1"], [], "empty range"),
                (["nn=1..5:0"], [], "step must be positive"), (["nn=a..3"], [], "bad range"),
                (["nn=1"], ["nn=2"], "given twice"), (["--zip"], [], "names no item"),
                ([], ["B=1,2", "DATA=1"], "B has 2, DATA has 1")]:
            with self.assertRaises(SweepError) as caught:
                parse_grid(tokens, zips)
            self.assertIn(message, str(caught.exception), tokens)

    def test_counts_do_not_overflow(self):
        for tokens, limit, expected in [
                (["nn=0..100000000000000000000"], 100000, 100001),
                (["nn=1..1000", "cw_min=1..1000"], 100000, 100001),
                (["nn=1..10"], 100000, 10)]:
            self.assertEqual(grid_size(parse_grid(tokens), limit), expected)
        with self.assertRaises(SweepError) as caught:
            parse_seeds("0..100000000000000000000", 100000)
        self.assertIn("more than --max-runs", str(caught.exception))

    def test_seeds(self):
        self.assertEqual(parse_seeds("3,1..3,7", 100), [3, 1, 2, 7])
        for text, message in [("x", "bad seed"), ("4294967296", "outside"), ("5..1", "empty")]:
            with self.assertRaises(SweepError) as caught:
                parse_seeds(text, 100)
            self.assertIn(message, str(caught.exception))

    def test_identity_of_printed_values(self):
        for printed, kept in [("0.10000000000000001", "0.1"), ("9.0000000000000002e-06", "9e-06"),
                              ("16", "16"), ("10", "10"), ("0:1,2", "0:1,2"), ("", ""),
                              ("1e+20", "1e+20"), ("-82", "-82")]:
            self.assertEqual(canonical(printed), kept)
        self.assertEqual(point_key({"nn": "5", "B": "6"}), point_key({"B": "6", "nn": "5"}))
        self.assertEqual(parse_check("nn=5\ntopology=0:1,2\ncheck=1\n"),
                         {"nn": "5", "topology": "0:1,2", "check": "1"})
        self.assertIsNone(parse_check("nn, B\n5, 6\n"))


HEAD = "nn, S, Pc_node, frames, fairness\n"
# What `vant list=columns` prints for these columns (and one named only).
LISTING = ("nn\tstations\tdefault\tnumber of stations\n"
           "S\tshare of capacity\tdefault\tnormalised throughput S\n"
           "Ps\tprobability\tdefault\tshare of busy periods that succeed\n"
           "Pc_node\tprobability\tdefault\tcollision probability of an attempt\n"
           "frames\tframes\tdefault\tframes received\n"
           "t_coll\ts\tdefault\tmean collision length\n"
           "fairness\t1/n … 1\tnamed\tJain's fairness index\n")


class ReportTest(unittest.TestCase):
    def setUp(self):
        use_columns(parse_columns(LISTING))

    def test_the_measures_come_from_the_programs_column_list(self):
        # The unit gives the kind and the label; the package's own measures stay.
        self.assertEqual(measures()["Pc_node"][2], "p")
        self.assertEqual(measures()["frames"][2], "n")
        self.assertEqual(measures()["S"][2], "")
        self.assertEqual(measures()["id"][2], "n")
        for name, text in [("t_coll", "mean collision length (s)"),
                           ("Pc_node", "collision probability of an attempt"),
                           ("S", "normalised throughput S"), ("frames", "frames received"),
                           ("fairness", "Jain's fairness index (1/n … 1)"), ("Xs", "Xs")]:
            self.assertEqual(label(name), text)
        for text in ["", "nn\tstations\tdefault\n", "nn\tstations\tshown\tstations\n",
                     "nn, B\n5, 6\n"]:
            with self.assertRaises(ReportError, msg=text):
                parse_columns(text)
        # Another program's list replaces the columns, it does not add to them.
        use_columns(parse_columns("S\t\tdefault\tthroughput\n"))
        self.assertNotIn("Pc_node", measures())
        self.assertEqual(measures()["S"][2], "")

    def test_a_report_parses_in_full_or_not_at_all(self):
        measures = ["nn", "S", "Pc_node", "frames", "fairness"]
        for row, fault in [
                ("5, 0.6, 0.2, 10, 1", None),
                ("5, 0.6, -999.9, 10, -999.9", None),   # undefined is no fault
                ("5, abc, 0.2, 10, 1", "S=abc is not a number"),
                ("5, nan, 0.2, 10, 1", "S=nan is not a number"),
                ("5, 0.6, 7.5, 10, 1", "Pc_node=7.5 is a probability outside 0..1"),
                ("5, 0.6, 0.2, -1, 1", "frames=-1 is a count below 0"),
                ("5, 0.6, 0.2, 10", "5 names but 4 values")]:
            if fault is None:
                self.assertEqual(parse_report(HEAD + row + "\n", measures).values,
                                 row.split(", "))
                continue
            with self.assertRaises(ReportError) as caught:
                parse_report(HEAD + row + "\n", measures)
            self.assertIn(fault, str(caught.exception), row)
        with self.assertRaises(ReportError) as caught:
            parse_report("nn, S\n5, 0.6\n", measures)
        self.assertIn("column Pc_node missing", str(caught.exception))

    def test_blocks_before_the_report(self):
        text = ("id, frames\n0, 3\n1, 4\n"
                "delay_slots, count, prob, cum_prob\n1, 0, 0, 0\n7, 2, 0.5, 0.5\n9, 2, 0.5, 1\n"
                + HEAD + "2, 0.6, 0.2, 7, 0.98\n")
        report = parse_report(text, None, stations=True, distributions=["delay"])
        self.assertEqual(report.stations["rows"], [["0", "3"], ["1", "4"]])
        self.assertEqual(report.distributions["delay"]["rows"],  # bins with counts only
                         [["7", "2", "0.5", "0.5"], ["9", "2", "0.5", "1"]])
        for asked, message in [({"stations": True, "distributions": ["idle"]}, "no idle"),
                               ({"stations": False, "distributions": []}, None)]:
            if message:
                with self.assertRaises(ReportError) as caught:
                    parse_report(text, None, **asked)
                self.assertIn(message, str(caught.exception))
        self.assertEqual(record_fault({"columns": ["Ps"], "values": ["1.5"]}),
                         "Ps=1.5 is a probability outside 0..1")


if __name__ == "__main__":
    unittest.main()
