#!/usr/bin/env python3
"""The web client inside the desktop program under Xvfb.

Usage: desktop.py PROGRAM JUNIT_XML SCREENSHOT

Runs PROGRAM (built with web/dist in its asset table) against a private home folder, waits for the
web client's "mounted" log line, takes a screenshot, then presses the title bar's close button.
The local service must be running (the suite starts it).
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

STEP_TIMEOUT = 60


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = os.read(read_end, 16).decode().strip()
    os.close(read_end)
    if not number:
        raise RuntimeError("Xvfb did not start (is the xvfb package installed?)")
    return xvfb, ":" + number


def x_tool(display, *args):
    return subprocess.run(list(args), env=dict(os.environ, DISPLAY=display), capture_output=True, text=True,
                          timeout=STEP_TIMEOUT, check=True).stdout


def wait_for_log(log_file, pattern, process):
    deadline = time.monotonic() + STEP_TIMEOUT
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise AssertionError("the program ended early with status %s:\n%s" %
                                 (process.returncode, process.stdout.read().decode(errors="replace")[-3000:]))
        if os.path.exists(log_file):
            with open(log_file, encoding="utf-8", errors="replace") as log:
                for line in log:
                    match = re.search(pattern, line)
                    if match:
                        return match
        time.sleep(0.2)
    raise AssertionError("no line matching %r in %s within %ss" % (pattern, log_file, STEP_TIMEOUT))


class Cases:
    def __init__(self):
        self.results = []

    def check(self, name, step):
        started = time.monotonic()
        try:
            step()
            self.results.append((name, time.monotonic() - started, None))
            print("ok  ", name)
        except Exception as error:  # every failure is one failed case, reported below
            self.results.append((name, time.monotonic() - started, str(error)))
            print("FAIL", name, "\n    ", error)

    def write(self, path):
        suite = ET.Element("testsuite", name="web-desktop", tests=str(len(self.results)),
                           failures=str(sum(1 for r in self.results if r[2])))
        for name, seconds, failure in self.results:
            case = ET.SubElement(suite, "testcase", classname="web-desktop", name=name, time="%.3f" % seconds)
            if failure:
                ET.SubElement(case, "failure", message=failure[:500])
        ET.ElementTree(ET.Element("testsuites")).getroot().append(suite)
        root = ET.Element("testsuites")
        root.append(suite)
        ET.ElementTree(root).write(path, encoding="utf-8", xml_declaration=True)
        return all(r[2] is None for r in self.results)


def main(program, junit, screenshot):
    cases = Cases()
    xvfb, display = start_xvfb()
    home = tempfile.mkdtemp(prefix="ostrelle-web-desktop-")
    env = dict(os.environ, DISPLAY=display, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_DATA_DIRS=os.path.join(home, "no-handlers"))
    log_file = os.path.join(home, "data", "com.ostrelle.new", "logs", "Ostrelle.log")
    process = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               start_new_session=True)
    state = {}
    try:
        def mounted():
            match = wait_for_log(log_file, r"OSTRELLE-WEB mounted (.*)$", process)
            state["report"] = json.loads(match.group(1))
            assert state["report"]["path"] == "/", state["report"]
        cases.check("the web client loads from the asset table and mounts", mounted)

        def title_bar():
            assert state.get("report", {}).get("titleBar") is True, "no title bar: %s" % state.get("report")
        cases.check("the title bar is drawn under the desktop program", title_bar)

        def window_and_screenshot():
            wid = x_tool(display, "xdotool", "search", "--sync", "--onlyvisible", "--pid", str(process.pid)).split()[0]
            state["wid"] = wid
            time.sleep(1.5)  # let the splash give way to the page
            x_tool(display, "import", "-window", "root", screenshot)
            assert os.path.getsize(screenshot) > 0
        cases.check("the window is found and a screenshot taken", window_and_screenshot)

        def close_button():
            wid = state["wid"]
            # The close button's centre: 16 px inset plus half its 12 px width, mid-height of the 40 px bar.
            x_tool(display, "xdotool", "mousemove", "--window", wid, "22", "20", "click", "1")
            status = process.wait(STEP_TIMEOUT)
            assert status == 0, "exit status %s" % status
        cases.check("the title bar's close button closes the window", close_button)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)
    return 0 if cases.write(junit) else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
