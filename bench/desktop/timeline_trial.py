#!/usr/bin/env python3
"""A trial: the timelines scrolled as the document instead of inside their ion-content, in the program.

Usage: timeline_trial.py PROGRAM [ENTRIES]   (as timeline.py: web/dist, the program, the local service)

Each page is measured twice in one run of the program drawn by itself: as it is (its ion-content's
inner element scrolls), and after a style makes every box from that element up to the document grow
with its content, so the document scrolls and WebKit's own scroll path for the main frame applies.
The second layout is a measuring device only (the side navigation scrolls away with it). Prints the
frame p50 and p95 of each with every day already loaded, a screen a frame and a tenth of a screen a frame, and the load average.
"""
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "desktop"))
import harness  # noqa: E402
import run as desktop_run  # noqa: E402
import timeline  # noqa: E402

# Scrolls the inner element to its end until every day is shown, so the measured scroll loads nothing.
PRELOAD = """
const [days, limitMs] = arguments;
const content = [...document.querySelectorAll('ion-content')].find((node) => node.offsetParent !== null);
const scroller = await content.getScrollElement();
const started = performance.now();
while (performance.now() - started < limitMs) {
  if (document.querySelectorAll('[data-testid="timeline-day"]').length >= days) break;
  scroller.scrollTop = scroller.scrollHeight;
  await new Promise((resolve) => setTimeout(resolve, 50));
}
scroller.scrollTop = 0;
return document.querySelectorAll('[data-testid="timeline-day"]').length;
"""

# Every box from the visible ion-content's scroller up to <html> grows with its content.
UNWRAP = """
const content = [...document.querySelectorAll('ion-content')].find((node) => node.offsetParent !== null);
let node = await content.getScrollElement();
while (node) {
  for (const [name, value] of [['position', 'relative'], ['inset', 'auto'], ['height', 'auto'],
       ['max-height', 'none'], ['overflow', 'visible'], ['contain', 'none'], ['transform', 'none']])
    node.style.setProperty(name, value, 'important');
  node = node.parentNode instanceof ShadowRoot ? node.parentNode.host : node.parentElement;
}
return document.scrollingElement.scrollHeight;
"""

SCROLL = """
const [asDocument, share, limitMs] = arguments;
const content = [...document.querySelectorAll('ion-content')].find((node) => node.offsetParent !== null);
const target = asDocument ? document.scrollingElement : await content.getScrollElement();
const height = asDocument ? innerHeight : target.clientHeight;
target.scrollTop = 0;
await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
const frames = [];
let last = performance.now();
const started = last;
let settled = 0;
while (performance.now() - started < limitMs) {
  await new Promise((resolve) => requestAnimationFrame(resolve));
  const now = performance.now();
  frames.push(now - last);
  last = now;
  target.scrollTop += Math.round(height * share);
  settled = target.scrollTop + height >= target.scrollHeight - 2 ? settled + 1 : 0;
  if (settled > 10) break;
}
return { frames, days: document.querySelectorAll('[data-testid="timeline-day"]').length };
"""


def run(program, account, days, extra_env):
    xvfb, display = harness.start_xvfb()
    home = harness.Home()
    desktop = harness.Desktop(program, display, home, extra_env=extra_env)
    results = []
    try:
        desktop.window_rect(1200, 700)
        base = "/%s/app/" % account["organizationId"]
        desktop.sign_in_and_open(account, base + "my-day", timeout=120)
        for name, path in (("My Day", "my-day"), ("Notes timeline", "timeline")):
            for as_document in (False, True):
                desktop.log_offset = home.log_size()
                desktop.run("location.assign(arguments[0]);", base + path)
                desktop.wait_for_mount(base + path, timeout=120)
                desktop.wait_for("return document.querySelector('[data-testid=\"timeline-day\"]');",
                                 "%s's first day" % name, timeout=120)
                desktop.run_async(PRELOAD, days, 100_000, timeout=120)
                if as_document:
                    desktop.run_async(UNWRAP)
                time.sleep(1)
                for share in (1.0, 0.1):
                    load = os.getloadavg()[0]
                    got = desktop.run_async(SCROLL, as_document, share, 40_000, timeout=120)
                    frames = got["frames"][1:]
                    results.append((name, "document" if as_document else "element", share,
                                    statistics.median(frames), timeline.percentile(frames, 0.95),
                                    len(frames), got["days"], load))
        return results
    finally:
        desktop.quit()
        home.remove()
        xvfb.terminate()
        xvfb.wait()


def main(program, entries="2000"):
    settings = desktop_run.Context(program, "", "").settings
    service = harness.LocalService(settings)
    account = service.account_with_organization("bench-timeline-trial")
    timeline.fill(service, account, int(entries))
    env = {}
    if os.environ.get("TRIAL_COMPOSITED"):
        env["WEBKIT_FORCE_COMPOSITING_MODE"] = "1"
    for name, where, share, p50, p95, count, days, load in run(os.path.abspath(program), account, -(-int(entries) // timeline.PER_DAY), env):
        print("  %-15s %-8s %.1f: frame p50 %5.1f ms, p95 %5.1f ms (%d frames, %d days); load %.1f"
              % (name, where, share, p50, p95, count, days, load))
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
