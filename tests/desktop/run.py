#!/usr/bin/env python3
"""Runs every tests/desktop/cases_*.py against the real program under one Xvfb server.

Usage: run.py PROGRAM RESULTS_DIR

Each module defines run(ctx, cases); ctx carries the program, the display, the local service's
settings and the results folder (screenshots go there). Every module's steps land in one JUnit file
of its own. The local service and PulseAudio are the suite script's.
"""
import importlib
import json
import os
import sys
import traceback

import harness


class Context:
    def __init__(self, program, results, display):
        self.program = os.path.abspath(program)
        self.results = results
        self.display = display
        settings = os.environ.get("OSTRELLE_SETTINGS") or os.path.join(
            os.path.dirname(__file__), "..", "..", "emulators", "settings.json")
        with open(settings) as text:
            self.settings = json.load(text)

    def desktop(self, home, **options):
        return harness.Desktop(self.program, self.display, home, **options)


def main(program, results):
    here = os.path.dirname(os.path.abspath(__file__))
    names = sorted(n[:-3] for n in os.listdir(here) if n.startswith("cases_") and n.endswith(".py"))
    only = os.environ.get("OSTRELLE_DESKTOP_ONLY")  # e.g. cases_sign_in, while working on one module
    if only:
        names = [n for n in names if n in only.split(",")]
    xvfb, display = harness.start_xvfb()
    ok = True
    try:
        ctx = Context(program, results, display)
        for name in names:
            cases = harness.Cases("desktop." + name[len("cases_"):])
            try:
                importlib.import_module(name).run(ctx, cases)
            except Exception:  # a module that breaks outside a step is one failed case
                cases.results.append(("module runs", 0.0, traceback.format_exc()[-2000:]))
                print(traceback.format_exc())
            ok = cases.write(os.path.join(results, "desktop-%s.xml" % name)) and ok
    finally:
        xvfb.terminate()
        xvfb.wait()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
