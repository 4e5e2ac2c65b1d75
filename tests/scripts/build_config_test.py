#!/usr/bin/env python3
"""scripts/build-config.sh with a stand-in cmake: what the caller's output file keeps of configure and
build, and one build at a time per folder."""
import os
import pathlib
import shutil
import stat
import subprocess
import tempfile
import time
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "build-config.sh"

# Configures by writing build.ninja; builds by printing a line. With $STEPS set, a build notes its
# start and end with its folder there, and a build of build/asan holds on until the file $RELEASE exists.
# Each step says which it was.
FAKE_CMAKE = """#!/bin/sh
if [ "$1" = --build ]; then
  if [ -n "$STEPS" ]; then
    echo "start $2" >> "$STEPS"
    if [ "$2" = build/asan ]; then
      n=0; while [ ! -e "$RELEASE" ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n + 1)); done
    fi
    echo "end $2" >> "$STEPS"
  fi
  echo "fake build step"; exit 0
fi
while [ $# -gt 0 ]; do [ "$1" = -B ] && dir="$2"; shift; done
mkdir -p "$dir" && : > "$dir/build.ninja"
echo "fake configure step"
"""


class BuildConfig(unittest.TestCase):
    def setUp(self):
        self.root = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.root)
        self.tree, tools = self.root / "tree", self.root / "bin"
        (self.tree / "scripts").mkdir(parents=True)
        tools.mkdir()
        shutil.copy(SCRIPT, self.tree / "scripts" / "build-config.sh")
        cmake = tools / "cmake"
        cmake.write_text(FAKE_CMAKE)
        cmake.chmod(cmake.stat().st_mode | stat.S_IEXEC)
        self.env = dict(os.environ, PATH="%s:%s" % (tools, os.environ["PATH"]))
        self.env.pop("OSTRELLE_BUILD_LOG_DIR", None)

    def start(self, name, out=subprocess.DEVNULL):
        return subprocess.Popen(["bash", str(self.tree / "scripts" / "build-config.sh"), name, "some_target"],
                                stdout=out, stderr=subprocess.PIPE, text=True, env=self.env)

    def test_configure_output_survives_in_a_file(self):
        log = self.root / "out.log"
        with open(log, "w") as out:
            build = self.start("asan", out)
            _, errors = build.communicate(timeout=60)
        self.assertEqual(build.returncode, 0, errors)
        self.assertEqual(log.read_text().split("\n")[:2], ["fake configure step", "fake build step"])

    def test_builds_of_one_folder_wait_for_each_other_and_other_folders_do_not(self):
        steps, release = self.root / "steps", self.root / "release"
        self.env.update(STEPS=str(steps), RELEASE=str(release))

        def events():
            return steps.read_text().split("\n")[:-1] if steps.exists() else []

        first = self.start("asan")
        while "start build/asan" not in events():
            self.assertIsNone(first.poll(), "the first asan build ended early")
            time.sleep(0.02)
        second, tsan = self.start("asan"), self.start("tsan")
        _, errors = tsan.communicate(timeout=60)
        self.assertEqual(tsan.returncode, 0, errors)
        # tsan built while the first asan build held its folder, and the second asan build waited.
        self.assertEqual(events(), ["start build/asan", "start build/tsan", "end build/tsan"])
        release.touch()
        for build in (first, second):
            _, errors = build.communicate(timeout=60)
            self.assertEqual(build.returncode, 0, errors)
        self.assertEqual(events()[3:], ["end build/asan", "start build/asan", "end build/asan"])


if __name__ == "__main__":
    unittest.main()
