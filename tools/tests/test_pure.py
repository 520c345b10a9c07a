#!/usr/bin/python3
"""Table tests of the sweep's pure parts: grids, seeds, point identity and
the reader of the program's report. No processes, no files."""

import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.realpath(__file__))))

from vantsweep import intervals  # noqa: E402
from vantsweep.aggregate import set_parameters  # noqa: E402
from vantsweep.errors import SweepError  # noqa: E402
from vantsweep.grid import (combinations, grid_size, needs_lists, parse_grid,  # noqa: E402
                            parse_seeds, parse_where, point_key, same_value)
from vantsweep.program import canonical, parse_check, parse_options  # noqa: E402
from vantsweep.report import (ReportError, label, measures, parse_columns,  # noqa: E402
                              parse_report, record_fault, use_columns)


# The list options as a program of today lists them (Program.list_options).
LISTS = frozenset({"topology", "stats", "loads"})


def points(tokens, zips=()):
    return [" ".join("%s=%s" % pair for pair in given)
            for given in combinations(parse_grid(tokens, zips, LISTS))]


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
                (["loads=0:100,1-4:500", "nn=5"], [], ["loads=0:100,1-4:500 nn=5"]),
                # Decimals: written as decimals, the upper end included.
                (["rho=0.1..0.5:0.2"], [], ["rho=0.1", "rho=0.3", "rho=0.5"]),
                (["rho=0.5..0.7:0.1", "nn=2"], [], ["rho=0.5 nn=2", "rho=0.6 nn=2",
                                                     "rho=0.7 nn=2"]),
                ([], [], [""])]:
            self.assertEqual(points(tokens, zips), expected, tokens)

    def test_bad_grids_are_refused_before_anything_is_built(self):
        for tokens, zips, message in [
                (["nn"], [], "not NAME=VALUES"), (["=5"], [], "has no name"),
                (["loads=0:1", "nn=1", "nn=2"], [], "given twice"),
                (["nn=1", "nn=2"], [], "given twice"), (["nn=5..1"], [], "empty range"),
                (["nn=1..5:0"], [], "step must be positive"), (["nn=a..3"], [], "bad range"),
                (["nn=1"], ["nn=2"], "given twice"), (["--zip"], [], "names no item"),
                (["rho=0.1..1"], [], "a range of decimals needs a step"),
                (["rho=0.1..1:-0.1"], [], "step must be positive"),
                (["rho=1e400..1e401:1"], [], "too many values to count"),
                ([], ["B=1,2", "DATA=1"], "B has 2, DATA has 1")]:
            with self.assertRaises(SweepError) as caught:
                parse_grid(tokens, zips, LISTS)
            self.assertIn(message, str(caught.exception), tokens)

    def test_the_program_is_asked_about_lists_only_when_it_matters(self):
        for tokens, zips, needed in [
                (["nn=2..6", "time=10"], [], False), (["cw_min:=16,32"], [], False),
                (["nn=5,10"], [], True), (["topology=0:1", "topology=0:1:2"], [], True),
                (["nn=5"], ["B=1,2"], True)]:
            self.assertEqual(needs_lists(tokens, zips), needed, tokens)
        rows = parse_options("nn\ti\tvalue\tshown\t5\tn\n"
                             "loads\ts\tlist\thidden\t\t\n"
                             "cw_min\ti\tvalue\tshown\t16\tw,W\n")
        self.assertEqual([(r.name, r.takes_list, r.hidden, r.synonyms) for r in rows],
                         [("nn", False, False, ("n",)), ("loads", True, True, ()),
                          ("cw_min", False, False, ("w", "W"))])
        for text in ["", "nn, S\n5, 0.6\n", "nn\ti\tmaybe\tshown\t5\t\n"]:
            self.assertIsNone(parse_options(text), text)

    def test_counts_do_not_overflow(self):
        for tokens, limit, expected in [
                (["nn=0..100000000000000000000"], 100000, 100001),
                (["nn=1..1000", "cw_min=1..1000"], 100000, 100001),
                (["nn=1..10"], 100000, 10),
                (["rho=0..1e30:0.1"], 100000, 100001), (["rho=0.1..1.2:0.1"], 100, 12)]:
            self.assertEqual(grid_size(parse_grid(tokens), limit), expected)
        with self.assertRaises(SweepError) as caught:
            parse_seeds("0..100000000000000000000", 100000)
        self.assertIn("more than --max-runs", str(caught.exception))

    def test_seeds(self):
        self.assertEqual(parse_seeds("3,1..3,7", 100), [3, 1, 2, 7])
        for text, message in [("x", "bad seed"), ("4294967296", "outside"), ("5..1", "empty"),
                              ("1-10", "--seeds 1..10"), ("0.5..2:0.5", "bad range")]:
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


class WhereTest(unittest.TestCase):
    def test_values_compare_as_the_program_reads_them(self):
        for stored, asked, same in [
                ("6000000", "6e6", True), ("14.47", "14.470", True), ("5", "05", True),
                ("0.1", "0.10000001", False), ("", "", True), ("", "0", False),
                ("0:1,2", "0:1,2", True), ("0:1,2", "0:1", False)]:
            self.assertEqual(same_value(stored, asked), same, (stored, asked))
        # A name given again adds a value; a comma is part of the value.
        self.assertEqual(parse_where(["load=1", "nn=3", "load=2", "topology=0:1,2"]),
                         {"load": ["1", "2"], "nn": ["3"], "topology": ["0:1,2"]})
        with self.assertRaises(SweepError):
            parse_where(["load"])


class IntervalTest(unittest.TestCase):
    HEAVY = [0.01, 0.012, 0.9]  # one run near the knee

    def test_positive_measures_get_positive_intervals(self):
        t = intervals.bounds(self.HEAVY, 0.95, "t")
        self.assertLess(t[0], 0)  # what the symmetric interval does
        mean = sum(self.HEAVY) / 3
        for method in ("log", "bootstrap"):
            low, high = intervals.bounds(self.HEAVY, 0.95, method, "abc")
            self.assertGreater(low, 0, method)
            self.assertLess(low, high, method)
        low, high = intervals.bounds(self.HEAVY, 0.95, "bootstrap", "abc")
        self.assertLessEqual(min(self.HEAVY), low)
        self.assertLessEqual(low, mean)
        self.assertLessEqual(mean, high)
        self.assertEqual((low, high), intervals.bounds(self.HEAVY, 0.95, "bootstrap", "abc"))
        # Student t as aggregate has always written it.
        low, high = intervals.bounds([0.5, 0.6, 0.7], 0.95, "t")
        self.assertAlmostEqual(high - 0.6, 4.302652729749464 * 0.1 / math.sqrt(3), places=9)
        for values, method in [([0.5], "t"), ([0.0, 1.0], "log"), ([float("nan"), 2], "t")]:
            self.assertTrue(all(math.isnan(v) for v in intervals.bounds(values, 0.95, method)))

    def test_pooled_percentiles_take_the_nearest_rank_of_all_runs(self):
        # 100 frames: 98 of 1 slot, 2 of 7; then the same run twice.
        run = {1: 98, 7: 2}
        for runs, q, expected in [
                ([run], 0.99, 7), ([run], 0.98, 1), ([run], 0.5, 1), ([run, run], 0.99, 7),
                ([{1: 1}, {3: 1}], 0.5, 1), ([{1: 1}, {3: 1}], 0.51, 3),
                # In a bin of 1024 slots, the rank is placed within it.
                ([{1025: 4}], 0.5, 1025 + 1023 * 0.5), ([{1025: 4}], 1.0, 2048)]:
            self.assertAlmostEqual(intervals.pooled_quantile(runs, q, 0.95)[0], expected,
                                   msg=(runs, q))
        value, low, high = intervals.pooled_quantile([{1: 99, 9: 1}, {1: 90, 5: 10}], 0.99,
                                                     0.95, "abc")
        self.assertEqual(value, 5)
        self.assertTrue(1 <= low <= value <= high <= 9)


class CaptionTest(unittest.TestCase):
    def test_a_caption_names_what_is_set_and_not_what_follows(self):
        defaults = {"nn": "5", "B": "6000000", "L": "160", "time": "0.09", "queue": "500",
                    "topology": ""}
        params = {"nn": "30", "B": "54000000", "L": "21", "time": "10", "queue": "500",
                  "topology": ""}
        records = [{"params": dict(params, seed=s), "given": [["n", "30"], ["B", "54000000"]],
                    "swept": []} for s in "12"]
        for given, expected in [
                ([["n", "30"], ["B", "54000000"]], ["nn", "B", "time"]),  # L follows from B
                ([["n", "30"], ["L", "21"]], ["nn", "B", "L", "time"])]:
            for record in records:
                record["given"] = given
            self.assertEqual(set_parameters(records, {}, dict(defaults, seed="1"), ["seed"]),
                             expected)
        self.assertEqual(set_parameters(records, {}, {}, []), [])  # made by hand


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
