#!/usr/bin/python3
"""The sweep's files and processes, in a temporary folder: outputs written
through to what they name, the race for a damaged result file, and a
worker that dies while idle."""

import os
import shutil
import signal
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.realpath(__file__))))

from vantsweep import local, store  # noqa: E402
from vantsweep.errors import SweepError  # noqa: E402


class StoreTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="vant-sweep-files-")

    def tearDown(self):
        shutil.rmtree(self.temp, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.temp, name)

    def test_output_is_written_through_to_what_it_names(self):
        # A link: its target is replaced, the link stays a link.
        with open(self.path("target.csv"), "w") as handle:
            handle.write("old\n")
        os.chmod(self.path("target.csv"), 0o640)
        os.symlink("target.csv", self.path("link.csv"))
        store.write_output(self.path("link.csv"), "new\n")
        self.assertTrue(os.path.islink(self.path("link.csv")))
        with open(self.path("target.csv")) as handle:
            self.assertEqual(handle.read(), "new\n")
        self.assertEqual(os.stat(self.path("target.csv")).st_mode & 0o777, 0o640)
        # A dangling link: the file it names is made.
        os.symlink("made.csv", self.path("dangling.csv"))
        store.write_output(self.path("dangling.csv"), "x")
        self.assertTrue(os.path.isfile(self.path("made.csv")))
        # A FIFO: written in place, never renamed over.
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        got = []
        def read():
            with open(fifo) as handle:
                got.append(handle.read())
        reader = threading.Thread(target=read)
        reader.start()
        store.write_output(fifo, "through the pipe\n")
        reader.join(10)
        self.assertEqual(got, ["through the pipe\n"])
        self.assertTrue(os.path.exists(fifo) and not os.path.isfile(fifo))
        # A directory: refused, untouched.
        os.makedirs(self.path("folder"))
        with self.assertRaises(SweepError) as caught:
            store.write_output(self.path("folder"), "x")
        self.assertIn("is a directory", str(caught.exception))
        self.assertEqual(os.listdir(self.path("folder")), [])
        self.assertEqual(sorted(n for n in os.listdir(self.temp) if n.startswith(".tmp")), [])

    def test_a_folder_format_is_decided_once(self):
        new, old = self.path("new"), self.path("old")
        os.makedirs(os.path.join(old, "runs"))
        for folder in (new, new, old):  # the second sweep finds the file made
            store.claim_format(folder)
        self.assertEqual(store.folder_format(new), store.FORMAT)
        self.assertEqual(store.folder_format(old), 1)  # converted by run, not taken as new
        self.assertEqual(sorted(os.listdir(new)), ["format.json"])

    def test_the_second_sweep_to_set_a_damaged_file_aside_goes_on(self):
        gone = self.path("runs-gone.jsonl")  # renamed by the other sweep meanwhile
        store.set_aside([(gone, [], "line 1 not a result record")])
        self.assertEqual(os.listdir(self.temp), [])


class WorkersTest(unittest.TestCase):
    def test_a_worker_that_dies_idle_fails_nothing(self):
        setup = {"measures": None, "stations": False, "distributions": [], "timeout": 0,
                "suffix": []}
        workers = local.Workers(2, setup)
        try:
            os.kill(workers.workers[1]["pid"], signal.SIGKILL)
            batches = [[[0, ["/bin/sh", "-c", "echo 'S, T'; echo '0.5, 1'"]]]]
            results = [r for batch in workers.run(batches) for r in batch]
            self.assertEqual([(r[0], r[1], r[2]["values"]) for r in results],
                             [(0, True, ["0.5", "1"])])
        finally:
            workers.stop()


if __name__ == "__main__":
    unittest.main()
