#!/usr/bin/env python3
"""bench/shell/shell_bench.py's launches, with small real programs in place of the desktop program: each
launch runs in a runtime folder of its own, a launch that ends before its load event fails at once
with its status, and one that reports its load event is measured."""
import importlib.util
import os
import pathlib
import shutil
import stat
import sys
import tempfile
import unittest

REPO = pathlib.Path(__file__).resolve().parents[2]
# The benchmark takes its folder and Xvfb helpers from tests/shell/e2e.py; its own path to them is
# filled in by the build.
sys.path.insert(0, str(REPO / "tests" / "shell"))


def load_benchmark():
    spec = importlib.util.spec_from_file_location("shell_bench", REPO / "bench" / "shell" / "shell_bench.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class ShellBenchLaunches(unittest.TestCase):
    def setUp(self):
        self.bench = load_benchmark()
        self.bench.IDLE_SECONDS = 0
        self.root = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.root)

    def home(self, name):
        path = self.root / name
        path.mkdir()
        return str(path)

    def test_each_launch_has_a_runtime_folder_of_its_own(self):
        # Without one, the program's single-instance socket is one fixed path and a launch hands itself
        # to any copy already running.
        folders = []
        for name in ("first", "second"):
            home = self.home(name)
            folder = self.bench.fresh_env(":0", home).get("XDG_RUNTIME_DIR")
            self.assertIsNotNone(folder, "no runtime folder given")
            self.assertTrue(folder.startswith(home + os.sep), folder)
            mode = os.stat(folder).st_mode
            self.assertTrue(stat.S_ISDIR(mode) and stat.S_IMODE(mode) == 0o700, oct(mode))
            folders.append(folder)
        self.assertNotEqual(folders[0], folders[1])

    def test_launches_that_end_before_their_load_event_fail_with_their_status(self):
        env = self.bench.fresh_env(":0", self.home("ended"))
        for status in (0, 3):
            with self.subTest(status=status):
                with self.assertRaises(RuntimeError) as raised:
                    self.bench.measure(["sh", "-c", "exit %d" % status], env)
                self.assertIn("ended with status %d before its load event" % status, str(raised.exception))

    def test_a_launch_that_reports_its_load_event_is_measured(self):
        env = self.bench.fresh_env(":0", self.home("loaded"))
        # As the page reports it: the load event's time, then the navigation's start.
        script = 'now=$(date +%s%3N); echo "BENCH-LOADED $now $now"; exec sleep 600'
        load_ms, rss, pss, navigation_ms = self.bench.measure(["sh", "-c", script], env)
        self.assertGreaterEqual(load_ms, 0)
        self.assertEqual(navigation_ms, load_ms)
        self.assertGreater(rss, 0)
        self.assertGreater(pss, 0)


if __name__ == "__main__":
    unittest.main()
