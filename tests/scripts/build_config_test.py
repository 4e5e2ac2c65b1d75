#!/usr/bin/env python3
"""scripts/build-config.sh with a stand-in cmake: what the caller's output file keeps of configure and build."""
import os
import pathlib
import shutil
import stat
import subprocess
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "build-config.sh"

# Configures by writing build.ninja; builds by printing a line. Each step says which it was.
FAKE_CMAKE = """#!/bin/sh
if [ "$1" = --build ]; then echo "fake build step"; exit 0; fi
while [ $# -gt 0 ]; do [ "$1" = -B ] && dir="$2"; shift; done
mkdir -p "$dir" && : > "$dir/build.ninja"
echo "fake configure step"
"""


class BuildConfig(unittest.TestCase):
    def test_configure_output_survives_in_a_file(self):
        with tempfile.TemporaryDirectory() as root:
            tree, tools = pathlib.Path(root, "tree"), pathlib.Path(root, "bin")
            (tree / "scripts").mkdir(parents=True)
            tools.mkdir()
            shutil.copy(SCRIPT, tree / "scripts" / "build-config.sh")
            cmake = tools / "cmake"
            cmake.write_text(FAKE_CMAKE)
            cmake.chmod(cmake.stat().st_mode | stat.S_IEXEC)
            env = dict(os.environ, PATH="%s:%s" % (tools, os.environ["PATH"]))
            env.pop("OSTRELLE_BUILD_LOG_DIR", None)
            log = pathlib.Path(root, "out.log")
            with open(log, "w") as out:
                done = subprocess.run(["bash", str(tree / "scripts" / "build-config.sh"), "asan", "some_target"],
                                      stdout=out, stderr=subprocess.PIPE, text=True, env=env, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(log.read_text().split("\n")[:2], ["fake configure step", "fake build step"])


if __name__ == "__main__":
    unittest.main()
