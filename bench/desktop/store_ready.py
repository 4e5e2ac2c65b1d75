#!/usr/bin/env python3
"""Store-ready time inside the desktop program against Debian's Chromium, on the same web build.

Usage: store_ready.py PROGRAM [RUNS]   (needs web/dist, the built program and the running local service)

With one stored sign-in, reloads the start page RUNS times in the program (under a private Xvfb,
through WebKit's WebDriver server) and in headless Chromium, and reports the medians of the time from
the page's start to the store being initialised, the ratio program / Chromium, and each against the
1 s target, and the load average. The page's own load event is shown beside it; exits 1 when the
program misses the target.
"""
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "desktop"))
import harness  # noqa: E402  (the desktop tests' driver)
import run as desktop_run  # noqa: E402  (for the local service's settings)

TARGET_MS = 1000
MARK = "ostrelle:store-ready"


def desktop_times(program, account, runs):
    xvfb, display = harness.start_xvfb()
    home = harness.Home()
    desktop = harness.Desktop(program, display, home)
    try:
        desktop.wait_for("return !!window.__OSTRELLE_LOCAL__;", "the local test hooks")
        desktop.run_async("await window.__OSTRELLE_LOCAL__.signIn(arguments[0], arguments[1]);",
                          account["email"], account["password"])
        ready, load = [], []
        for _ in range(runs):
            desktop.run("window.__benchLeaving = true; location.reload();")
            times = desktop.wait_for(
                "const n = performance.getEntriesByType('navigation')[0];"
                "const m = performance.getEntriesByName(arguments[0]);"
                "return !window.__benchLeaving && m.length > 0 && n && n.loadEventEnd > 0"
                " && [m[0].startTime, n.loadEventEnd];", "the store after a reload", MARK)
            ready.append(times[0])
            load.append(times[1])
        return {"ready": statistics.median(ready), "load": statistics.median(load)}
    finally:
        desktop.quit()
        home.remove()
        xvfb.terminate()
        xvfb.wait()


def chromium_times(account, runs):
    out = subprocess.run(["node", os.path.join(HERE, "chromium-store-ready.mjs"), account["email"],
                          account["password"], str(runs)], capture_output=True, text=True, timeout=600, check=True)
    return json.loads(out.stdout.strip().splitlines()[-1])


def main(program, runs="7"):
    runs = int(runs)
    settings = desktop_run.Context(program, "", "").settings
    account = harness.LocalService(settings).account_with_organization("bench-desktop")
    load_before = os.getloadavg()
    program_ms = desktop_times(os.path.abspath(program), account, runs)
    chromium_ms = chromium_times(account, runs)
    print("store ready, median of %d reloads with a stored sign-in:" % runs)
    for name, times in (("program ", program_ms), ("Chromium", chromium_ms)):
        print("  %s %5.0f ms after page start (%.2f of the 1 s target; load event at %.0f ms)"
              % (name, times["ready"], times["ready"] / TARGET_MS, times["load"]))
    print("  program / Chromium: %.2f" % (program_ms["ready"] / chromium_ms["ready"]))
    print("  load average before %.1f, %.1f, %.1f; after %.1f, %.1f, %.1f (%d cores)"
          % (*load_before, *os.getloadavg(), os.cpu_count()))
    return 0 if program_ms["ready"] <= TARGET_MS else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
