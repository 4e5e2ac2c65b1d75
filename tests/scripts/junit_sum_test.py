#!/usr/bin/env python3
"""scripts/junit-sum.py on small reports: counts, the failure excerpt, colour codes in the text."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "junit-sum.py"

# As Node's junit reporter writes an assertion failure: colour codes raw in the attribute and the text.
NODE_REPORT = (
    '<?xml version="1.0" encoding="utf-8"?>\n<testsuites>\n'
    '<testcase name="saves the task" time="0.1" classname="test"/>\n'
    '<testcase name="shows the due date" time="0.2" classname="test">\n'
    '<failure type="testCodeFailure" message="Expected values to be strictly equal:\n\n'
    "\x1b[32m+ actual\x1b[39m \x1b[31m- expected\x1b[39m\">\n"
    "[Error [ERR_TEST_FAILURE]: Expected values to be strictly equal:\n"
    "\x1b[32m+ actual\x1b[39m \x1b[31m- expected\x1b[39m\n\n"
    "\x1b[32m+ 'Tue'\x1b[39m\n\x1b[31m- 'Wed'\x1b[39m\n" + "    at step (file:///e2e/tasks.test.mjs:1:1)\n" * 40 + "]\n"
    "</failure>\n</testcase>\n</testsuites>\n"
)


class JunitSum(unittest.TestCase):
    def run_sum(self, reports):
        with tempfile.TemporaryDirectory() as folder:
            for name, text in reports.items():
                (pathlib.Path(folder) / name).write_text(text, encoding="utf-8")
            done = subprocess.run([sys.executable, str(SCRIPT), folder], capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout.strip(), done.stderr.splitlines()

    def test_colour_codes_in_a_failure(self):
        for label, report in (("raw", NODE_REPORT), ("as references", NODE_REPORT.replace("\x1b", "&#27;"))):
            with self.subTest(label):
                status, total, errors = self.run_sum({"web-e2e.xml": report})
                self.assertEqual((status, total), (1, "1 passed, 1 failed"))
                at = errors.index("FAILED web-e2e: test shows the due date")
                excerpt = [line for line in errors[at + 1 :] if line.startswith("    ")]
                self.assertEqual(
                    excerpt[:3],
                    [
                        "    [Error [ERR_TEST_FAILURE]: Expected values to be strictly equal:",
                        "    + actual - expected",
                        "    + 'Tue'",
                    ],
                )
                self.assertLessEqual(len(excerpt), 6)
                self.assertLessEqual(sum(len(line.strip()) for line in excerpt), 410)
                self.assertFalse(any("\x1b" in line or "[3" in line for line in errors), errors)

    def test_counts_across_reports(self):
        status, total, errors = self.run_sum(
            {
                "a.xml": '<testsuite><testcase name="x"/><testcase name="y"><skipped/></testcase></testsuite>',
                "b.xml": '<testsuite><testcase classname="c" name="z"><error message="boom"/></testcase></testsuite>',
                "broken.xml": "<testsuite><testcase",
            }
        )
        self.assertEqual((status, total), (1, "1 passed, 2 failed, 1 skipped"))
        self.assertIn("FAILED b: c z", errors)
        self.assertEqual(errors[errors.index("FAILED b: c z") + 1], "    boom")
        self.assertTrue(any("broken.xml: unreadable report" in line for line in errors), errors)

    def test_all_passed(self):
        self.assertEqual(self.run_sum({"a.xml": '<testsuite><testcase name="x"/></testsuite>'})[:2], (0, "1 passed, 0 failed"))


if __name__ == "__main__":
    unittest.main()
