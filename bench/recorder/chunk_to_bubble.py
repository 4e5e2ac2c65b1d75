#!/usr/bin/env python3
"""Chunk to bubble in the real program: speech played into the test microphone is cut, encoded and
emitted by the program, and each chunk's text lands in the transcript. Per chunk, from the page's
records (`__OSTRELLE_RECORDER__.chunks()`): delivery (emission to the page's listener), upload and
transcription (the voice request), and page update (reply to drawn). The local transcriber's share is
measured apart, by posting the same speech straight to it, which gives its real-time factor. Each part
is also given as its share of the chunk-to-bubble median. The target is a chunk-to-bubble p95 under 2 s,
a failed chunk counting as never drawn (as in bench/meeting/meetings.mjs); no target is stated for the
median. Prints the load average before and after; exits 1 when the target is missed.

Usage: chunk_to_bubble.py PROGRAM [PHRASES]   (needs the built program, the running local service and
PulseAudio; bench/recorder/run.sh starts both)
"""
import os
import statistics
import subprocess
import sys
import time
import urllib.request
import uuid
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "desktop"))
import harness  # noqa: E402
import run as desktop_run  # noqa: E402

TARGET_P95_MS = 2000
PHRASE = "Good morning everyone. Today we review the budget and then the hiring plan for the next quarter."


def quantiles(values):
    ordered = sorted(values)
    return statistics.median(ordered), ordered[min(len(ordered) - 1, int(round(0.95 * (len(ordered) - 1))))]


def transcriber_seconds(settings, ogg, runs=5):
    """Seconds for the local transcriber to answer one file, posted straight to it (best of `runs`)."""
    boundary = uuid.uuid4().hex
    with open(ogg, "rb") as source:
        audio = source.read()
    fields = [("model", "whisper-1"), ("language", "en"), ("response_format", "text")]
    body = b"".join(b'--%s\r\nContent-Disposition: form-data; name="%s"\r\n\r\n%s\r\n' % (
        boundary.encode(), k.encode(), v.encode()) for k, v in fields)
    body += (b'--%s\r\nContent-Disposition: form-data; name="file"; filename="audio.ogg"\r\n'
             b'Content-Type: audio/ogg\r\n\r\n' % boundary.encode()) + audio + b"\r\n--%s--\r\n" % boundary.encode()
    best = None
    for _ in range(runs):
        request = urllib.request.Request(
            "http://127.0.0.1:%d/ostrelle/voice" % settings["ports"]["ai"], data=body, method="POST",
            headers={"Content-Type": "multipart/form-data; boundary=" + boundary,
                     "Authorization": settings["ai"]["signature"]})
        started = time.monotonic()
        with urllib.request.urlopen(request, timeout=60) as reply:
            reply.read()
        took = time.monotonic() - started
        best = took if best is None else min(best, took)
    return best


def main(program, phrases="12"):
    load_before = os.getloadavg()
    ctx = desktop_run.Context(program, "/tmp", "")
    account = harness.LocalService(ctx.settings).account_with_organization("bench-bubble")
    xvfb, display = harness.start_xvfb()
    home = harness.Home()
    wav = os.path.join(home.path, "phrase.wav")
    ogg = os.path.join(home.path, "phrase.ogg")
    subprocess.run(["espeak-ng", "-w", wav, PHRASE], check=True, capture_output=True, timeout=60)
    subprocess.run(["oggenc", "-Q", "-o", ogg, wav], check=True, capture_output=True, timeout=60)
    with wave.open(wav) as clip:
        clip_seconds = clip.getnframes() / clip.getframerate()
    desktop = harness.Desktop(program, display, home)
    try:
        desktop.sign_in_and_open(account, "/%s/app/note/new?type=note&action=voice" % account["organizationId"],
                                 timeout=90)
        desktop.wait_for_element('[data-testid="recording-dot"]')
        for _ in range(int(phrases)):
            subprocess.run(["paplay", "--device=ostrelle_mic_feed", wav], check=True, timeout=60)
            time.sleep(1.0)  # a pause, as between two speakers' turns
        records = desktop.wait_for(
            "const c = window.__OSTRELLE_RECORDER__.chunks();"
            "return c.length > 0 && c.every((r) => r.outcome !== 'pending') && c;", "every chunk settled",
            timeout=120)
        transcribe = transcriber_seconds(ctx.settings, ogg) * 1000
    finally:
        desktop.quit()
        home.remove()
        xvfb.terminate()
        xvfb.wait()
    done = [r for r in records if r["outcome"] == "transcribed"]
    if not done:
        sys.exit("chunk_to_bubble: none of %d chunks was transcribed; target MISSED" % len(records))
    rows = {
        "delivery (emitted to listener)": [r["receivedAt"] - r["emittedAt"] for r in done],
        "voice request (upload + transcription)": [r["repliedAt"] - r["receivedAt"] for r in done],
        "page update (reply to drawn)": [r["shownAt"] - r["repliedAt"] for r in done],
        "chunk to bubble": [r["shownAt"] - r["emittedAt"] for r in done],
    }
    print("chunks: %d transcribed, %d failed; mean size %.0f bytes" % (
        len(done), len(records) - len(done), statistics.mean(r["bytes"] for r in records)))
    whole = statistics.median(rows["chunk to bubble"])
    for name, values in rows.items():
        median, p95 = quantiles(values)
        share = "" if name == "chunk to bubble" else "   %3.0f %% of the whole's median" % (100 * median / whole)
        print("%-42s median %6.0f ms   p95 %6.0f ms%s" % (name, median, p95, share))
    print("local transcriber alone: %.0f ms for %.1f s of speech, real-time factor %.3f" % (
        transcribe, clip_seconds, transcribe / 1000 / clip_seconds))
    _, p95 = quantiles(rows["chunk to bubble"] + [float("inf")] * (len(records) - len(done)))
    met = p95 < TARGET_P95_MS
    print("chunk to bubble p95 %s, failed chunks counted as never drawn, target under %d ms: %s" % (
        "%.0f ms" % p95 if p95 != float("inf") else "a failed chunk", TARGET_P95_MS, "met" if met else "MISSED"))
    print("chunk to bubble median %.0f ms; no target stated" % whole)
    print("load average before %.2f, %.2f, %.2f, after %.2f, %.2f, %.2f (%d cores)"
          % (*load_before, *os.getloadavg(), len(os.sched_getaffinity(0))))
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
