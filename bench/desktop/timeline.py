#!/usr/bin/env python3
"""The timelines' frame time and the program's idle memory in its own web view, under each way of drawing.

Usage: timeline.py PROGRAM [ENTRIES]   (needs web/dist, the built program and the running local service)

An organization with ENTRIES (2,000) daily updates is opened in the program under a private Xvfb (no
GPU: WebKit's accelerated compositing there is software GL) once as the program draws by itself, without
compositing, and once with WebKit's compositing forced on (WebKit's own environment switch). In each run,
My Day and the Notes timeline are scrolled a screen a frame to the end of the list (as
bench/web/timeline.mjs does in Chromium), and the program's processes (UI, web and network process)
are measured after a few idle seconds on My Day. Prints the frame p50 and p95 and the idle RSS and PSS
of each, the ratios of the program's own way to the other, and the load average before and after; exits
1 when the program's own p95 frame is 20 ms or more. OSTRELLE_BENCH_EXTRA_ENV (NAME=VALUE,...) measures a
further way beside them: the composited one with those switches added; OSTRELLE_BENCH_PROGRAM_EXTRA_ENV
the same beside the program's own way.
"""
import json
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "desktop"))
import harness  # noqa: E402  (the desktop tests' driver)
import run as desktop_run  # noqa: E402  (for the local service's settings)

FRAME_P95_TARGET_MS = 20
PER_DAY = 20
IDLE_SECONDS = 5
DAY_MS = 86_400_000
# The program's own way first, then the other.
VARIANTS = (("program", {}), ("composited", {"WEBKIT_FORCE_COMPOSITING_MODE": "1"}))

# The same scroll as the Chromium benchmark's: a screen a frame until the list ends and every day is shown.
SCROLL = """
const [days, limitMs] = arguments;
const content = [...document.querySelectorAll('ion-content')].find((node) => node.offsetParent !== null);
const scroller = await content.getScrollElement();
const list = document.querySelector('[data-testid="timeline-day"]').parentElement;
const shownDays = () => {
  let count = 0;
  for (const child of list.children) if (child.getAttribute('data-testid') === 'timeline-day') count += 1;
  return count;
};
const frames = [];
let last = performance.now();
const started = last;
let settled = 0;
while (performance.now() - started < limitMs) {
  await new Promise((resolve) => requestAnimationFrame(resolve));
  const now = performance.now();
  frames.push(now - last);
  last = now;
  scroller.scrollTop += scroller.clientHeight;
  const atEnd = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 2;
  settled = atEnd && shownDays() >= days ? settled + 1 : 0;
  if (settled > 10) break;
}
return { frames, days: document.querySelectorAll('[data-testid="timeline-day"]').length };
"""


def paragraph(text):
    return {"type": "paragraph", "content": [{"type": "text", "text": text}]}


def fill(service, account, count):
    """Daily updates, PER_DAY a day going back from today, one create call at a time."""
    now = time.time() * 1000
    for index in range(count):
        created = now - (index // PER_DAY) * DAY_MS - (index % PER_DAY) * 60_000
        content = {"type": "doc", "content": [paragraph("Update %d: what was done" % index),
                                              paragraph("What comes next, and what is in the way.")]}
        service.call(account["idToken"], "dailyCreate", {
            "id": None, "organizationId": account["organizationId"], "title": "Update %d" % index,
            "content": json.dumps(content), "attributes": {"label": "daily-update", "daily": {"type": "today"}},
            "permissions": "organization",
            "createdAt": time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(created / 1000)) + ".000Z"})


def percentile(values, share):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * share))]


def tree_memory(desktop):
    """(RSS, PSS) in KiB of every process of the run but the driver: the program and WebKit's helpers."""
    rss = pss = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == desktop.driver.pid:
            continue
        try:
            if os.getsid(int(entry)) != desktop.driver.pid:
                continue
            with open("/proc/%s/smaps_rollup" % entry) as rollup:
                for line in rollup:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except (OSError, ValueError):
            continue  # the process ended meanwhile
    return rss, pss


def measure(program, account, days, extra_env):
    xvfb, display = harness.start_xvfb()
    home = harness.Home()
    desktop = harness.Desktop(program, display, home, extra_env=extra_env)
    try:
        desktop.window_rect(1200, 700)
        base = "/%s/app/" % account["organizationId"]
        desktop.sign_in_and_open(account, base + "my-day", timeout=120)
        desktop.wait_for("return document.querySelector('[data-testid=\"timeline-day\"]');", "My Day's first day",
                         timeout=120)
        time.sleep(IDLE_SECONDS)
        result = {"memory": tree_memory(desktop)}
        for name, path in (("My Day", "my-day"), ("Notes timeline", "timeline")):
            desktop.log_offset = home.log_size()
            desktop.run("location.assign(arguments[0]);", base + path)
            desktop.wait_for_mount(base + path, timeout=120)
            desktop.wait_for("return document.querySelector('[data-testid=\"timeline-day\"]');",
                             "%s's first day" % name, timeout=120)
            scrolled = desktop.run_async(SCROLL, days, 120_000, timeout=180)
            result[name] = {"p50": statistics.median(scrolled["frames"]),
                            "p95": percentile(scrolled["frames"], 0.95),
                            "frames": len(scrolled["frames"]), "days": scrolled["days"]}
        return result
    finally:
        desktop.quit()
        home.remove()
        xvfb.terminate()
        xvfb.wait()


def main(program, entries="2000"):
    entries = int(entries)
    days = -(-entries // PER_DAY)
    settings = desktop_run.Context(program, "", "").settings
    service = harness.LocalService(settings)
    account = service.account_with_organization("bench-timeline")
    fill(service, account, entries)
    load_before = os.getloadavg()
    # A trial way beside each of the two, as NAME=VALUE,... added to its switches: OSTRELLE_BENCH_EXTRA_ENV
    # beside the composited one, OSTRELLE_BENCH_PROGRAM_EXTRA_ENV beside the program's. Each trial runs
    # right after its own way, so the two compared are measured at the closest load.
    variants = []
    for (name, base), variable in zip(VARIANTS, ("OSTRELLE_BENCH_PROGRAM_EXTRA_ENV", "OSTRELLE_BENCH_EXTRA_ENV")):
        variants.append((name, base))
        extra = os.environ.get(variable)
        if extra:
            env = dict(base)
            env.update(pair.split("=", 1) for pair in extra.split(","))
            variants.append((name + "+" + extra, env))
    results = {}
    for name, env in variants:
        print("  measuring %s (load %.1f)" % (name, os.getloadavg()[0]), file=sys.stderr, flush=True)
        results[name] = measure(os.path.abspath(program), account, days, env)
    load_after = os.getloadavg()
    print("timelines in the program's web view, %d entries (%d days), scrolled a screen a frame to the end:"
          % (entries, days))
    for name, result in results.items():
        rss, pss = result["memory"]
        print("  %s: idle on My Day RSS %.1f MiB, PSS %.1f MiB" % (name, rss / 1024, pss / 1024))
        for page in ("My Day", "Notes timeline"):
            r = result[page]
            print("    %s (%d of %d days, %d frames): frame p50 %.1f ms, p95 %.1f ms"
                  % (page, r["days"], days, r["frames"], r["p50"], r["p95"]))
    ours, other = results[VARIANTS[0][0]], results[VARIANTS[1][0]]
    failed = False
    for page in ("My Day", "Notes timeline"):
        print("  %s p95, %s / %s: %.2f; %s p95 %.1f ms (target under %d ms)" % (
            page, VARIANTS[0][0], VARIANTS[1][0], ours[page]["p95"] / other[page]["p95"], VARIANTS[0][0],
            ours[page]["p95"], FRAME_P95_TARGET_MS))
        if ours[page]["p95"] >= FRAME_P95_TARGET_MS or ours[page]["days"] < days:
            failed = True
    print("  idle PSS, %s / %s: %.2f; RSS %.2f" % (VARIANTS[0][0], VARIANTS[1][0],
                                                   ours["memory"][1] / other["memory"][1],
                                                   ours["memory"][0] / other["memory"][0]))
    print("  load average before %.1f, %.1f, %.1f; after %.1f, %.1f, %.1f (%d cores)"
          % (*load_before, *load_after, os.cpu_count()))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
