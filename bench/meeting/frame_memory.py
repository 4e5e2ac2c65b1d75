"""The web process's memory under one kind of per-frame script, in the real program.

Opens the program on the web client's first page (no service needed), runs one variant's script for
SECONDS, stops it, and prints the RSS from the start every 10 s and at its lowest in the idle minute
after. It judges nothing: it shows which work a display frame may do for the whole of a recording
(bench/README.md, the one-hour meeting).
    python3 bench/meeting/frame_memory.py VARIANT SECONDS build/release/src/ostrelle
"""
import json
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "desktop"))
sys.path.insert(0, HERE)
import harness  # noqa: E402
from one_hour import memory_kib, web_process  # noqa: E402

# Each variant keeps its frame in window.__frame or its timer in window.__timer, so STOP ends it.
LOOP = "const frame = () => { %s; window.__frame = requestAnimationFrame(frame); }; frame();"
BARS = """
const box = document.createElement('div');
box.style.cssText = 'position:fixed;left:0;top:0;width:110px;height:40px;display:flex';
for (let i = 0; i < 50; i++) {
  const bar = document.createElement('div');
  bar.style.cssText = 'flex:1;background:#888';
  box.append(bar);
}
document.body.append(box);
const bars = [...box.children];
"""
CANVAS = """
const canvas = document.createElement('canvas');
canvas.width = 220; canvas.height = 80;
canvas.style.cssText = 'position:fixed;left:0;top:0;width:110px;height:40px';
document.body.append(canvas);
const g = canvas.getContext('2d');
g.fillStyle = 'rgba(255,255,255,0.4)';
const levels = new Array(50).fill(0);
"""
SMOOTH = "for (let i = 0; i < 50; i++) levels[i] += (Math.random() - levels[i]) * 0.3; g.clearRect(0, 0, 220, 80)"
OBJECTS = "const a = []; for (let i = 0; i < 50; i++) a.push({h: `${Math.random() * 100}%`, t: `scaleY(${Math.random()})`}); window.__keep = a"
VARIANTS = {
    "none": "",
    "empty": LOOP % "",
    "objects": LOOP % OBJECTS,
    "styles": BARS + LOOP % ("for (const b of bars) { const l = Math.random(); b.style.height = Math.max(15, l * 100) + '%';"
                             " b.style.transform = 'scaleY(' + Math.max(0.15, l) + ')'; }"),
    "timer": "window.__timer = setInterval(() => { %s; }, 16);" % OBJECTS,
    "canvas": CANVAS + LOOP % (SMOOTH + "; for (let i = 0; i < 50; i++) { const h = Math.max(0.15, levels[i]) ** 2 * 80;"
                               " g.fillRect(i * 4, (80 - h) / 2, 3, h); }"),
    "canvas-round": CANVAS + LOOP % (SMOOTH + "; g.beginPath(); for (let i = 0; i < 50; i++) {"
                                     " const h = Math.max(0.15, levels[i]) ** 2 * 80;"
                                     " g.roundRect(i * 4, (80 - h) / 2, 3, h, 1.5); } g.fill()"),
    # An "audio_chunk" payload's size, parsed as often as the one-hour meeting brings them at 20x.
    "payloads": "const text = JSON.stringify({chunk: Array.from({length: 15000}, () => Math.floor(Math.random() * 256))});"
                "window.__timer = setInterval(() => { window.__keep = JSON.parse(text); }, 250);",
}
STOP = "cancelAnimationFrame(window.__frame); clearInterval(window.__timer);"


def main(variant, seconds, program):
    seconds = float(seconds)
    xvfb, display = harness.start_xvfb()
    home = harness.Home(prefix="ostrelle-frame-memory-")
    desktop = harness.Desktop(program, display, home)
    try:
        desktop.wait_for_mount()
        time.sleep(5)
        pid = web_process(desktop.program_pids())
        start = memory_kib(pid)

        def grown(reading):
            return round((reading["Rss"] - start["Rss"]) / 1024, 1)

        desktop.run(VARIANTS[variant])
        began, during = time.monotonic(), []
        while time.monotonic() - began < seconds:
            time.sleep(10)
            during.append(grown(memory_kib(pid)))
        desktop.run(STOP)
        lowest = memory_kib(pid)
        for _ in range(12):
            time.sleep(5)
            lowest = min(lowest, memory_kib(pid), key=lambda reading: reading["Rss"])
        print(json.dumps({"variant": variant, "rss_start_mb": start["Rss"] // 1024, "during_mb": during,
                          "after_idle_minute_mb": grown(lowest), "load_average": os.getloadavg()}))
    finally:
        desktop.quit()
        home.remove()
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main(*sys.argv[1:4])
