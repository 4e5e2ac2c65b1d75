#!/usr/bin/env python3
"""Frame time of one static list in the program's view, scrolled as the document and inside an element.

Usage: scroll_paths.py PROGRAM [ROWS]   (needs web/dist and the built program; no service)

Without compositing, WebKit can move the pixels already drawn when the main frame itself scrolls and
repaint only the uncovered strip; an element with its own overflow scrolling (as the timelines' scroller
is) is repainted whole. This asks whether that matters for the program: the same ROWS (2,000) cards,
once in the document and once in a full-window overflow element, each scrolled a screen a frame (as
desktop/timeline.sh does) and a tenth of a screen a frame, in the program drawn by itself and composited.
Prints each frame p50 and p95 and the load average beside them. Judges nothing.
"""
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "desktop"))
import harness  # noqa: E402
from timeline import VARIANTS, percentile  # noqa: E402  (the timelines' two ways of drawing and their percentile)

# Replaces the client's document with the cards, in the document's flow or in one overflow element.
PAGE = """
const [rows, inElement] = arguments;
document.documentElement.replaceChildren(document.createElement('head'), document.createElement('body'));
const style = document.createElement('style');
style.textContent = `
  html, body { margin: 0; background: #f4f5f8; font: 15px/1.4 sans-serif; color: #222; }
  #scroller { ${inElement ? 'position: fixed; inset: 0; overflow-y: auto;' : ''} }
  .card { margin: 12px 24px; padding: 12px 16px; background: #fff; border: 1px solid #dde;
          border-radius: 10px; }
  .card h3 { margin: 0 0 6px; font-size: 16px; }
  .card p { margin: 0 0 4px; }`;
document.head.append(style);
const scroller = document.createElement('div');
scroller.id = 'scroller';
const html = [];
for (let i = 0; i < rows; i += 1)
  html.push(`<div class="card"><h3>Update ${i}</h3><p>Update ${i}: what was done</p>` +
            `<p>What comes next, and what is in the way.</p></div>`);
scroller.innerHTML = html.join('');
document.body.append(scroller);
return document.documentElement.scrollHeight;
"""

SCROLL = """
const [inElement, share, limitMs] = arguments;
const target = inElement ? document.getElementById('scroller') : document.scrollingElement;
target.scrollTop = 0;
await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
const step = Math.max(1, Math.round(target.clientHeight * share));
const frames = [];
let last = performance.now();
const started = last;
while (performance.now() - started < limitMs) {
  await new Promise((resolve) => requestAnimationFrame(resolve));
  const now = performance.now();
  frames.push(now - last);
  last = now;
  if (target.scrollTop + target.clientHeight >= target.scrollHeight - 2) break;
  target.scrollTop += step;
}
return frames.slice(1);
"""


def measure(program, rows, extra_env):
    xvfb, display = harness.start_xvfb()
    home = harness.Home()
    desktop = harness.Desktop(program, display, home, extra_env=extra_env)
    results = {}
    try:
        desktop.window_rect(1200, 700)
        desktop.wait_for_mount(timeout=120)
        for in_element in (False, True):
            desktop.run(PAGE, rows, in_element)
            time.sleep(1)
            for share in (1.0, 0.1):
                frames = desktop.run_async(SCROLL, in_element, share, 60_000, timeout=120)
                results[("element" if in_element else "document", share)] = (
                    statistics.median(frames), percentile(frames, 0.95), len(frames))
        return results
    finally:
        desktop.quit()
        home.remove()
        xvfb.terminate()
        xvfb.wait()


def main(program, rows="2000"):
    rows = int(rows)
    only = os.environ.get("SCROLL_PATHS_VARIANTS")
    variants = [(name, env) for name, env in VARIANTS if not only or name in only.split(",")]
    extra = os.environ.get("SCROLL_PATHS_EXTRA_ENV")  # NAME=VALUE,... added to a third variant
    if extra:
        env = dict(VARIANTS[1][1])
        env.update(pair.split("=", 1) for pair in extra.split(","))
        variants.append(("composited+" + extra, env))
    print("%d static cards in the program's view, scrolled a screen (1.0) or a tenth (0.1) a frame:" % rows)
    for name, env in variants:
        load = os.getloadavg()
        results = measure(os.path.abspath(program), rows, env)
        for (where, share), (p50, p95, count) in results.items():
            print("  %-12s %-8s %.1f: frame p50 %5.1f ms, p95 %5.1f ms (%d frames); load %.1f"
                  % (name, where, share, p50, p95, count, load[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
