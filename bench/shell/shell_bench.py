#!/usr/bin/env python3
"""Start-up time and idle memory of the desktop program against Debian's Chromium.

Usage: shell_bench [PROGRAM] [PAGE_DIR] [RUNS]

Under a private Xvfb server, alternately starts PROGRAM (the real program with the benchmark page
as its assets) and Chromium opening the same page as an app window, each with a fresh profile.
For each run it measures the time from exec to the page's load event (the page reports
Date.now() at its load event, and performance.timeOrigin, the navigation's start, which tells the
engine's start-up from the page's own work) and, after IDLE_SECONDS at rest, the resident memory of
every process of the run's session summed (RSS, and PSS, which counts shared pages once). Prints medians, the
ratios program / Chromium and the load average; the target is 0.5 or less for the load time and the
idle RSS, and the benchmark exits 1 when the program misses either. A third row, for information,
runs the program with WebKit's accelerated compositing forced on (WebKit's own environment switch), the
way the program drew before: under Xvfb that compositing is software GL, which costs about 100 MiB.
"""
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join("@PROJECT_SOURCE_DIR@", "tests", "shell"))
from e2e import runtime_dir, start_xvfb  # noqa: E402  (one way to start Xvfb for the shell's tests and benchmarks)

PROGRAM = "@CMAKE_CURRENT_BINARY_DIR@/ostrelle_shell_bench_app"
PAGE_DIR = "@CMAKE_CURRENT_SOURCE_DIR@/page"
LOAD_TIMEOUT = 60
IDLE_SECONDS = 3
TARGET = 0.5
OTHER_WAY = "program, composited"
LOADED = re.compile(rb"BENCH-LOADED (\d+) (\d+)")


def chromium_command(page_dir, profile):
    return ["/usr/bin/chromium", "--app=file://" + os.path.join(page_dir, "index.html"),
            "--user-data-dir=" + profile, "--window-size=1200,700", "--no-sandbox", "--disable-gpu",
            "--disable-quic", "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--password-store=basic",
            "--enable-logging=stderr", "--v=0"]


def session_memory(session):
    """(RSS, PSS) in KiB summed over every process whose session id is `session`."""
    rss = pss = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            if int(fields[3]) != session:  # field 6 of stat: the session id
                continue
            with open("/proc/%s/smaps_rollup" % entry) as rollup:
                for line in rollup:
                    name, value = line.split(":", 1) if ":" in line else ("", "")
                    if name == "Rss":
                        rss += int(value.split()[0])
                    elif name == "Pss":
                        pss += int(value.split()[0])
        except (OSError, ValueError, IndexError):
            continue  # the process ended meanwhile
    return rss, pss


def measure(command, env):
    """Returns (milliseconds from exec to the load event, RSS KiB, PSS KiB, milliseconds from exec to the
    navigation's start) of one run."""
    loaded = {}
    ready = threading.Event()
    started = time.time()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               start_new_session=True)

    def read_output():
        for line in process.stdout:
            match = LOADED.search(line)
            if match and not ready.is_set():
                loaded["at"] = int(match.group(1)) / 1000.0
                loaded["navigation"] = int(match.group(2)) / 1000.0
                ready.set()

    reader = threading.Thread(target=read_output, daemon=True)
    reader.start()
    try:
        deadline = time.monotonic() + LOAD_TIMEOUT
        while not ready.wait(0.1):
            if process.poll() is not None:
                raise RuntimeError("%s ended with status %s before its load event" % (command[0], process.returncode))
            if time.monotonic() > deadline:
                raise RuntimeError("%s: no load event within %ss" % (command[0], LOAD_TIMEOUT))
        time.sleep(IDLE_SECONDS)
        rss, pss = session_memory(process.pid)
        return (loaded["at"] - started) * 1000.0, rss, pss, (loaded["navigation"] - started) * 1000.0
    finally:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass  # the launch and everything it started have ended
        process.wait()


def fresh_env(display, home):
    # A runtime folder of its own: with none, the program's single-instance socket is one fixed path,
    # and a launch would hand itself to any copy already running and never load.
    return dict(os.environ, DISPLAY=display, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                XDG_RUNTIME_DIR=runtime_dir(home))


def main():
    program = sys.argv[1] if len(sys.argv) > 1 and sys.argv[1] else PROGRAM
    page_dir = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else PAGE_DIR
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    xvfb, display = start_xvfb()
    results = {"program": [], "chromium": [], OTHER_WAY: []}
    load_before = os.getloadavg()
    try:
        for _ in range(runs):
            for name in results:
                home = tempfile.mkdtemp(prefix="ostrelle-bench-")
                try:
                    env = fresh_env(display, home)
                    if name == "chromium":
                        command = chromium_command(page_dir, os.path.join(home, "p"))
                    else:
                        command = [program]
                        if name == OTHER_WAY:
                            env["WEBKIT_FORCE_COMPOSITING_MODE"] = "1"
                    results[name].append(measure(command, env))
                finally:
                    shutil.rmtree(home, ignore_errors=True)
    finally:
        xvfb.terminate()
        xvfb.wait(10)
    load_after = os.getloadavg()
    medians = {name: [statistics.median(run[i] for run in values) for i in range(4)]
               for name, values in results.items()}
    print("%-28s %10s %14s %14s %16s   (median of %d runs)" %
          ("", "load ms", "idle RSS MiB", "idle PSS MiB", "navigation ms", runs))
    for name, (ms, rss, pss, navigation) in medians.items():
        print("%-28s %10.0f %14.1f %14.1f %16.0f" % (name, ms, rss / 1024, pss / 1024, navigation))
    print("(navigation: exec to the navigation's start; the rest, to the load event, is the page's own)")
    theirs = medians["chromium"]
    for name in ("program", OTHER_WAY):
        ours = medians[name]
        print("ratio %s / chromium: load %.2f, RSS %.2f, PSS %.2f (target %.2f or less for load and RSS)" %
              (name, ours[0] / theirs[0], ours[1] / theirs[1], ours[2] / theirs[2], TARGET))
    print("load average before %.1f, %.1f, %.1f; after %.1f, %.1f, %.1f (%d cores)"
          % (*load_before, *load_after, os.cpu_count()))
    ours = medians["program"]
    return 0 if ours[0] / theirs[0] <= TARGET and ours[1] / theirs[1] <= TARGET else 1


if __name__ == "__main__":
    sys.exit(main())
