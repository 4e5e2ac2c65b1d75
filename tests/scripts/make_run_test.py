#!/usr/bin/env python3
"""make run with stand-in tools: what it builds, and that every long install says so before it starts."""
import json
import os
import pathlib
import shutil
import stat
import subprocess
import tempfile
import unittest

REPO = pathlib.Path(__file__).resolve().parents[2]

# Each stand-in writes its name and arguments to stdout, so the order against the scripts' own lines
# shows; npm ci makes node_modules and cmake's configure writes build.ninja, as the scripts expect.
FAKE_TOOL = """#!/bin/sh
echo "$(basename "$0") $*"
[ "$(basename "$0") $1" = "npm ci" ] && mkdir -p node_modules
if [ "$(basename "$0")" = cmake ] && [ "$1" != --build ]; then
  while [ $# -gt 0 ]; do [ "$1" = -B ] && dir="$2"; shift; done
  mkdir -p "$dir" && : > "$dir/build.ninja"
fi
exit 0
"""


class StandIns(unittest.TestCase):
    def setUp(self):
        self.root = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.root)
        self.tree, self.tools = self.root / "tree", self.root / "bin"
        self.tools.mkdir()
        self.env = dict(os.environ, PATH="%s:%s" % (self.tools, os.environ["PATH"]))
        self.env.pop("OSTRELLE_BUILD_LOG_DIR", None)

    def executable(self, path, text):
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        path.chmod(path.stat().st_mode | stat.S_IEXEC)

    def stand_in(self, *names):
        for name in names:
            self.executable(self.tools / name, FAKE_TOOL)

    def copy(self, relative):
        target = self.tree / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(REPO / relative, target)

    def run_in_tree(self, *command):
        done = subprocess.run(list(command), cwd=self.tree, env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return done.stdout.splitlines()


class MakeRun(StandIns):
    def test_builds_only_the_program_and_the_service_server_then_runs(self):
        self.stand_in("cmake")
        self.copy("Makefile")
        self.copy("scripts/build-config.sh")
        for script in ("install-deps.sh", "build-web.sh", "run.sh"):
            self.executable(self.tree / "scripts" / script, '#!/bin/sh\necho "%s $*"\n' % script)
        self.executable(self.tree / "emulators" / "service.sh", '#!/bin/sh\necho "service.sh $*"\n')
        lines = self.run_in_tree("make", "--no-print-directory", "run")
        builds = [line.split() for line in lines if line.startswith("cmake --build")]
        self.assertEqual(len(builds), 1, lines)
        targets = [builds[0][i + 1] for i, word in enumerate(builds[0]) if word == "--target"]
        self.assertEqual((builds[0][2], sorted(targets)), ("build/release", ["ostrelle", "ostrelle_service_server"]))
        # The service's ports are checked before anything is built.
        steps = [line.split()[0] for line in lines if line.split()[0] in ("install-deps.sh", "service.sh", "build-web.sh", "cmake", "run.sh")]
        self.assertEqual([s for s in steps if s != "cmake"], ["install-deps.sh", "service.sh", "build-web.sh", "run.sh"])
        self.assertLess(steps.index("service.sh"), steps.index("cmake"))
        self.assertIn("service.sh ports", lines)
        self.assertIn("run.sh build/release", lines)


class Announcements(StandIns):
    """Each npm install and build step is preceded by a line of the script's own saying what it starts."""

    def test_each_npm_step_is_announced_before_it_starts(self):
        self.stand_in("npm")
        self.copy("scripts/build-web.sh")
        self.copy("emulators/service.sh")
        (self.tree / "web").mkdir()
        (self.tree / "web" / "package-lock.json").write_text("{}")
        lock = {"packages": {"node_modules/native-part": {"hasInstallScript": True}}}
        (self.tree / "emulators" / "package-lock.json").write_text(json.dumps(lock))
        cases = [
            (["scripts/build-web.sh", "--deps-only"], {"npm ci": "web: installing"}),
            (["emulators/service.sh", "packages"], {"npm ci": "service: installing", "npm rebuild": "service: building"}),
        ]
        for command, announced in cases:
            with self.subTest(command=command):
                lines = self.run_in_tree(*command)
                for step, announcement in announced.items():
                    at = next((i for i, line in enumerate(lines) if line.startswith(step + " ")), None)
                    self.assertIsNotNone(at, lines)
                    self.assertTrue(at > 0 and lines[at - 1].startswith(announcement), lines)


class WebBuildInputs(StandIns):
    """scripts/build-web.sh builds again only when the client's sources or settings changed."""

    NPM = """#!/bin/sh
if [ "$1 $2 $3" = "run --silent build" ]; then
  echo built >> ../builds
  mkdir -p dist build-meta && echo page > dist/index.html && echo "{}" > build-meta/page-origins.json
fi
[ "$1" = ci ] && mkdir -p node_modules
exit 0
"""

    def builds(self):
        path = self.tree / "builds"
        return len(path.read_text().splitlines()) if path.exists() else 0

    def test_only_sources_and_the_settings_content_count(self):
        self.executable(self.tools / "npm", self.NPM)
        self.copy("scripts/build-web.sh")
        web = self.tree / "web"
        (web / "src").mkdir(parents=True)
        (web / "package-lock.json").write_text("{}")
        (web / "src" / "main.ts").write_text("export {};\n")
        (web / "build-tools").mkdir()
        (web / "build-tools" / "settings.ts").write_text("process.env.OSTRELLE_WEB_MODE;\n")
        (web / "tests").mkdir()
        (self.tree / "contract").mkdir()
        (self.tree / "contract" / "callables.ts").write_text("export const CALLABLES = {};\n")
        settings = self.root / "settings.json"
        settings.write_text('{"ports": {"auth": 1}}\n')
        self.env["OSTRELLE_SETTINGS"] = str(settings)
        self.run_in_tree("scripts/build-web.sh")
        self.assertEqual(self.builds(), 1)
        same_settings = self.root / "elsewhere.json"
        shutil.copy(settings, same_settings)
        unchanged = [
            ("the build's own output in build-meta", lambda: (web / "build-meta" / "page-origins.json").write_text('{"a": 1}')),
            ("a test file", lambda: (web / "tests" / "new.test.ts").write_text("test")),
            ("a test beside the sources", lambda: (web / "src" / "main.test.ts").write_text("test")),
            ("another path to the same settings", lambda: self.env.update(OSTRELLE_SETTINGS=str(same_settings))),
            ("a variable the build does not read", lambda: self.env.update(OSTRELLE_TEST_PORT_OFFSET="16000")),
        ]
        for what, change in unchanged:
            with self.subTest(unchanged=what):
                change()
                self.assertIn("web: web/dist is up to date", self.run_in_tree("scripts/build-web.sh"))
                self.assertEqual(self.builds(), 1)
        changed = [
            ("a source", lambda: (web / "src" / "main.ts").write_text("export const a = 1;\n")),
            ("a module shared with the service", lambda: (self.tree / "contract" / "callables.ts").write_text("export {};\n")),
            ("the settings' content", lambda: same_settings.write_text('{"ports": {"auth": 2}}\n')),
            ("a variable the build reads", lambda: self.env.update(OSTRELLE_WEB_MODE="production")),
        ]
        for count, (what, change) in enumerate(changed, start=2):
            with self.subTest(changed=what):
                change()
                self.run_in_tree("scripts/build-web.sh")
                self.assertEqual(self.builds(), count)


if __name__ == "__main__":
    unittest.main()
