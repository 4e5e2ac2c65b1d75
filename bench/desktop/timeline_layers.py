#!/usr/bin/env python3
"""A probe: the timelines' frame time with fewer boxes of their rows drawn as layers of their own.

Usage: timeline_layers.py PROGRAM [ENTRIES]   (as timeline.py: web/dist, the program, the local service)

In one run of the program drawn by itself, each timeline is loaded to its end and then scrolled a
screen a frame from its top, in turn as it is and under a style that, inside every day, drops what
makes a box a layer of its own: all of it, positioning alone, or clipping alone. The style is a
measuring device only (badges and the notes' masonry lose their places); it judges nothing. Prints the
frame p50 and p95 of each way with the load average.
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
import timeline_trial  # noqa: E402  (its preload)

RULES = {
    "no layers": "position: static; overflow: visible; transform: none; opacity: 1; filter: none; z-index: auto;"
                 " will-change: auto; isolation: auto; clip-path: none; mask: none; contain: none;"
                 " backdrop-filter: none;",
    "no positioning": "position: static; z-index: auto;",
    "no clipping": "overflow: visible; contain: none; clip-path: none;",
}
WAYS = ("as it is", "no layers", "no positioning", "no clipping", "as it is", "no layers")

STYLE = """
const [rule] = arguments;
document.getElementById('layers-probe')?.remove();
if (!rule) return;
const style = document.createElement('style');
style.id = 'layers-probe';
style.textContent = `.timeline-day * { ${rule.replace(/;/g, ' !important;')} }`;
document.head.appendChild(style);
"""

SCROLL = """
const [limitMs] = arguments;
const content = [...document.querySelectorAll('ion-content')].find((node) => node.offsetParent !== null);
const target = await content.getScrollElement();
target.scrollTop = 0;
await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
const frames = [];
let last = performance.now();
const started = last;
while (performance.now() - started < limitMs) {
  await new Promise((resolve) => requestAnimationFrame(resolve));
  const now = performance.now();
  frames.push(now - last);
  last = now;
  target.scrollTop += target.clientHeight;
  if (target.scrollTop + target.clientHeight >= target.scrollHeight - 2) break;
}
return frames;
"""


def main(program, entries="2000"):
    days = -(-int(entries) // timeline.PER_DAY)
    service = harness.LocalService(desktop_run.Context(program, "", "").settings)
    account = service.account_with_organization("bench-timeline-layers")
    timeline.fill(service, account, int(entries))
    xvfb, display = harness.start_xvfb()
    home = harness.Home()
    desktop = harness.Desktop(os.path.abspath(program), display, home)
    try:
        desktop.window_rect(1200, 700)
        base = "/%s/app/" % account["organizationId"]
        desktop.sign_in_and_open(account, base + "my-day", timeout=120)
        for name, path in (("My Day", "my-day"), ("Notes timeline", "timeline")):
            desktop.log_offset = home.log_size()
            desktop.run("location.assign(arguments[0]);", base + path)
            desktop.wait_for_mount(base + path, timeout=120)
            desktop.wait_for("return document.querySelector('[data-testid=\"timeline-day\"]');",
                             "%s's first day" % name, timeout=120)
            shown = desktop.run_async(timeline_trial.PRELOAD, days, 100_000, timeout=150)
            for way in WAYS:
                desktop.run(STYLE, RULES.get(way, ""))
                time.sleep(1)
                load = os.getloadavg()[0]
                frames = desktop.run_async(SCROLL, 60_000, timeout=120)
                print("  %-15s (%d days) %-15s frame p50 %5.1f ms, p95 %5.1f ms (%d frames); load %.1f"
                      % (name, shown, way, statistics.median(frames), timeline.percentile(frames, 0.95),
                         len(frames), load), flush=True)
    finally:
        desktop.quit()
        home.remove()
        xvfb.terminate()
        xvfb.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
