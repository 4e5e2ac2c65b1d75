#!/usr/bin/env python3
"""Last leg of the capture-to-page delay: from an "audio_chunk" event's emission to its arrival in
the page, in the real program under a private Xvfb, recording speech from the private PulseAudio
server (scripts/bench.sh starts it). capture_delay_bench covers capture to emission.

Usage: page_delay_bench [PROGRAM] [ROUNDS]

The page keeps Date.now() at each event's arrival; the payload's timestamp is the emission time on
the same wall clock. The peer, measured in the same run: the page emits an event of the same size
to itself through the shell (page -> native -> page), so delivery_over_echo tells what a native
event costs beyond the bridge's own round trip. Prints medians and maxima in milliseconds and the load
average before and after. No target is stated for delivery_over_echo; the program fails only when no
event reaches the page.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join("@PROJECT_SOURCE_DIR@", "tests", "desktop"))
import harness  # noqa: E402  (the desktop tests' driver of the real program)

PROGRAM = "@CMAKE_BINARY_DIR@/src/ostrelle"
PHRASE = "Good morning everyone. Let us go through the budget, the hiring plan and the launch date."

LISTEN = """
const bridge = window.__OSTRELLE_BRIDGE__;
window.__bench = { native: [], echo: [] };
const onNative = bridge.transformCallback((m) => window.__bench.native.push(
  { delay: Date.now() - m.payload.timestamp, bytes: m.payload.chunk.length, source: m.payload.source }));
const onEcho = bridge.transformCallback((m) => window.__bench.echo.push(Date.now() - m.payload.timestamp));
await bridge.invoke('plugin:event|listen', { event: 'audio_chunk', target: { kind: 'Any' }, handler: onNative });
await bridge.invoke('plugin:event|listen', { event: 'bench-echo', target: { kind: 'Any' }, handler: onEcho });
const devices = await bridge.invoke('list_audio_devices');
return devices.find((d) => d.name === 'Test Microphone').id;
"""

# One echo per native event, each of that event's size, sent one after another.
ECHO = """
for (const event of window.__bench.native) {
  const chunk = Array.from({ length: event.bytes }, (_, i) => i % 256);
  const before = window.__bench.echo.length;
  await window.__OSTRELLE_BRIDGE__.invoke('plugin:event|emit',
    { event: 'bench-echo', payload: { chunk, timestamp: Date.now(), source: 'bench' } });
  while (window.__bench.echo.length === before) await new Promise((r) => setTimeout(r, 1));
}
return window.__bench;
"""


def play(speech, sink):
    subprocess.run(["paplay", "--device=" + sink, speech], check=True, timeout=60)


def main(program=PROGRAM, rounds="3"):
    if not os.environ.get("PULSE_RUNTIME_PATH"):
        sys.exit("page_delay_bench: PULSE_RUNTIME_PATH is not set (run it from scripts/bench.sh)")
    subprocess.run(["pactl", "set-default-sink", "ostrelle_speakers"], check=True, timeout=30)
    load_before = os.getloadavg()
    xvfb, display = harness.start_xvfb()
    home = harness.Home(prefix="ostrelle-page-delay-")
    desktop = None
    try:
        speech = os.path.join(tempfile.mkdtemp(dir=home.path), "speech.wav")
        subprocess.run(["espeak-ng", "-w", speech, PHRASE], check=True, timeout=30)
        desktop = harness.Desktop(program, display, home)
        microphone = desktop.run_async(LISTEN)
        desktop.run_async("return await window.__OSTRELLE_BRIDGE__.invoke('start_recording', {deviceId: arguments[0]});",
                          microphone)
        for _ in range(int(rounds)):
            players = [threading.Thread(target=play, args=(speech, sink))
                       for sink in ("ostrelle_speakers", "ostrelle_mic_feed")]
            for player in players:
                player.start()
            for player in players:
                player.join()
        time.sleep(2)
        desktop.run_async("return await window.__OSTRELLE_BRIDGE__.invoke('stop_recording');")
        time.sleep(1)
        results = desktop.run_async(ECHO, timeout=120)
    finally:
        if desktop:
            desktop.quit()
        home.remove()
        xvfb.terminate()
        xvfb.wait()
    native = [e["delay"] for e in results["native"]]
    echo = results["echo"]
    if not native:
        sys.exit("page_delay_bench: no audio_chunk event reached the page")
    kib = statistics.median(e["bytes"] for e in results["native"]) / 1024
    print("events %d (median file %.0f KiB): emit-to-page median %.1f ms, max %.1f ms" %
          (len(native), kib, statistics.median(native), max(native)))
    print("peer, page-to-page echo of the same sizes: median %.1f ms, max %.1f ms" %
          (statistics.median(echo), max(echo)))
    print("delivery_over_echo %.2f; no target stated" % (statistics.median(native) / max(statistics.median(echo), 0.5)))
    print("load average before %.2f, %.2f, %.2f, after %.2f, %.2f, %.2f (%d cores)"
          % (*load_before, *os.getloadavg(), len(os.sched_getaffinity(0))))


if __name__ == "__main__":
    main(*sys.argv[1:3])
