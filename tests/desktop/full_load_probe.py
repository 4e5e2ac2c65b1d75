#!/usr/bin/env python3
"""A full page load while the client is still starting, in the real program: the page that is left
is still restoring the stored sign-in (IndexedDB transactions open), and the next page must restore
it too and mount, never stay on the splash. Each restart loads a note the moment the start page's
script is up.

Not in the suite yet: without the window's page cache most such loads mount, but about one in six
still stays on the splash, so this probe counts them instead of failing a run.
Usage (with the local service and an X display from harness): full_load_probe.py PROGRAM [RESTARTS]
"""
import sys

import harness
import run as desktop_run

RESTARTS = 3


def run(ctx, cases):
    account = harness.LocalService(ctx.settings).account_with_organization("desktop-full-load")
    note = "/%s/app/note/new?type=note" % account["organizationId"]
    home = harness.Home()
    desktop = ctx.desktop(home)
    try:
        if not cases.check("the signed-in client opens a note", lambda: desktop.sign_in_and_open(account, note)):
            return
        for restart in range(1, RESTARTS + 1):
            desktop.quit()
            desktop = ctx.desktop(home)

            def loads_while_starting():
                desktop.wait_for("return !!window.__OSTRELLE_LOCAL__;", "the start page's script")
                desktop.run("location.assign(arguments[0]);", note)
                desktop.wait_for_mount(note.split("?")[0])
                desktop.wait_for_element('[data-testid="entry-create-content"]')
            cases.check("restart %d: a note loaded while the start page restores the sign-in mounts" % restart,
                        loads_while_starting)
    finally:
        desktop.quit()
        home.remove()


if __name__ == "__main__":
    xvfb, display = harness.start_xvfb()
    try:
        RESTARTS = int(sys.argv[2]) if len(sys.argv) > 2 else RESTARTS
        probe = harness.Cases("full-load-probe")
        run(desktop_run.Context(sys.argv[1], "/tmp", display), probe)
        print("%d of %d steps passed" % (sum(1 for r in probe.results if not r[2]), len(probe.results)))
    finally:
        xvfb.terminate()
        xvfb.wait()
