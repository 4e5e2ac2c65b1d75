#!/usr/bin/env python3
"""Typing in a long note inside the program, against a bare TipTap editor in the same run.

Usage: typing.py PROGRAM BARE_PROGRAM [KEYS]   (needs web/dist, the built programs and the running local service)

A note of 10,000 words with pictures (one every 1,000 words, uploaded to the local Storage) is opened
in the program's note editor; beside it, under an Xvfb of its own, BARE_PROGRAM (the program whose only
page is an empty one) starts a bare editor there: TipTap with StarterKit only, the same words without
the pictures, which StarterKit cannot show. In each, KEYS characters are typed in the middle of the
text, one every 80 ms, through WebDriver's key actions (real input events), the two taking turns.
Each key's latency runs from its keydown event's time stamp to the end of the next painted frame (a
task queued from the next animation frame, which runs once that frame is drawn). Reports p50 and p95
of both, the ratio note / bare against the 1.2 target and the load average; exits 1 on a miss.
"""
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(REPO, "tests", "desktop"))
import harness  # noqa: E402  (the desktop tests' driver)
import run as desktop_run  # noqa: E402  (for the local service's settings)
from editor_screens import PASTE  # noqa: E402  (pastes a picture into the editor)

TARGET = 1.2
WORDS = 10_000
WORDS_PER_PARAGRAPH = 20
PICTURE_EVERY = 50  # paragraphs: ten pictures
KEY_GAP_MS = 80
VOCABULARY = ("team note plan update meeting review draft launch goal task idea summary customer design "
              "budget schedule risk owner decision action").split()

# Records, for every keydown, the time from the event to the end of the frame after it.
MEASURE = """
  window.__benchLatencies = [];
  if (window.__benchListening) return;
  window.__benchListening = true;
  document.addEventListener('keydown', (event) => {
    const start = event.timeStamp;
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__benchLatencies.push(performance.now() - start);
      channel.port2.postMessage(null);
    });
  }, true);
"""


def paragraphs():
    words = [VOCABULARY[(i * 7 + i // 13) % len(VOCABULARY)] for i in range(WORDS)]
    return [" ".join(words[i:i + WORDS_PER_PARAGRAPH]) for i in range(0, WORDS, WORDS_PER_PARAGRAPH)]


def document(picture_url):
    content = []
    for index, text in enumerate(paragraphs()):
        content.append({"type": "paragraph", "content": [{"type": "text", "text": text}]})
        if picture_url and (index + 1) % PICTURE_EVERY == 0:
            content.append({"type": "image", "attrs": {"src": picture_url, "alt": "picture %d" % index}})
    return {"type": "doc", "content": content}


def bare_bundle():
    out = os.path.join(REPO, "build", "bench-bare-tiptap.js")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    subprocess.run([os.path.join(REPO, "web", "node_modules", ".bin", "esbuild"),
                    os.path.join(HERE, "bare-tiptap.ts"), "--bundle", "--format=iife", "--minify", "--outfile=" + out],
                   env=dict(os.environ, NODE_PATH=os.path.join(REPO, "web", "node_modules")), check=True,
                   capture_output=True, timeout=120)
    with open(out) as text:
        return text.read()


def type_keys(desktop, keys):
    actions = []
    for i in range(keys):
        character = "abcdefghij"[i % 10]
        actions += [{"type": "keyDown", "value": character}, {"type": "keyUp", "value": character},
                    {"type": "pause", "duration": KEY_GAP_MS}]
    desktop._session("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]},
                     timeout=keys * KEY_GAP_MS / 1000 + 120)
    desktop.wait_for("return window.__benchLatencies.length >= arguments[0];", "every key's frame", keys)
    return desktop.run("return window.__benchLatencies;")


def measure(desktop, editor_css, keys):
    # The caret goes to the end of the middle paragraph, and the page settles before typing starts.
    desktop.run("document.querySelector(arguments[0]).focus();"
                "const ps = document.querySelectorAll(arguments[0] + ' p');"
                "const p = ps[Math.floor(ps.length / 2)]; p.scrollIntoView({block: 'center'});"
                "const range = document.createRange(); range.selectNodeContents(p); range.collapse(false);"
                "const selection = getSelection(); selection.removeAllRanges(); selection.addRange(range);",
                editor_css)
    desktop.run_async("await new Promise((r) => setTimeout(r, 500));")
    desktop.run(MEASURE)
    # A few keys first, so both editors have warmed up their code paths.
    type_keys(desktop, 10)
    desktop.run("window.__benchLatencies = [];")
    before = desktop.run("return document.querySelector(arguments[0]).textContent.length;", editor_css)
    latencies = type_keys(desktop, keys)
    # The keys went into this editor, not somewhere else on the page.
    typed = desktop.wait_for("return document.querySelector(arguments[0]).textContent.length - arguments[1]"
                             " >= arguments[2];", "the typed text in the editor", editor_css, before, keys)
    assert typed, "the keys did not reach %s" % editor_css
    return latencies


def summary(latencies):
    latencies = sorted(latencies)
    return {"p50": statistics.median(latencies), "p95": latencies[int(0.95 * (len(latencies) - 1))]}


def main(program, bare_program, keys="150"):
    keys = int(keys)
    settings = desktop_run.Context(program, "", "").settings
    service = harness.LocalService(settings)
    account = service.account_with_organization("bench-typing")
    bundle = bare_bundle()
    started = []  # (xvfb, home, desktop) of each program, ended in reverse

    def start(path):
        xvfb, display = harness.start_xvfb()
        home = harness.Home()
        started.append((xvfb, home, None))
        desktop = harness.Desktop(path, display, home)
        started[-1] = (xvfb, home, desktop)
        return desktop

    try:
        note_view = start(program)
        note_view.wait_for("return !!window.__OSTRELLE_LOCAL__;", "the local test hooks")
        note_view.run_async("await window.__OSTRELLE_LOCAL__.signIn(arguments[0], arguments[1]);"
                            "setTimeout(() => location.assign(arguments[2]), 0);", account["email"],
                            account["password"], "/%s/app/note/new?type=note" % account["organizationId"])
        note_view.wait_for_element(".note-editor", timeout=90)
        note_view.run("document.querySelector('.note-editor').focus();")
        note_view.run_async(PASTE, "picture.png", "image/png", "")
        picture = note_view.wait_for("const img = document.querySelector('.media-box img[src^=\"http\"]');"
                                     "return img && img.getAttribute('src');", "the uploaded picture", timeout=60)
        note = service.call(account["idToken"], "dailyCreate", {
            "organizationId": account["organizationId"], "title": "Long note",
            "content": json.dumps(document(picture)), "attributes": {"daily": False}})
        note_view.run("location.assign(arguments[0]);", "/%s/app/note/%s" % (account["organizationId"],
                                                                            note["widget"]["id"]))
        note_view.wait_for("const e = document.querySelector('.note-editor');"
                           "return e && document.querySelectorAll('.note-editor p').length >= arguments[0]"
                           " && [...document.querySelectorAll('.note-editor img')].every((i) => i.complete);",
                           "the long note", WORDS // WORDS_PER_PARAGRAPH, timeout=120)
        # The bare editor in a page of its own, in its own program; the two take turns twice, so a
        # slower stretch of the machine does not fall on one of them only.
        bare_view = start(bare_program)
        bare_view.wait_for("return document.readyState === 'complete' && !!document.getElementById('bench-bare');",
                           "the bare editor's page")
        bare_view.run(bundle)
        bare_view.run("window.__benchBareEditor(arguments[0]);", document(None))
        bare_view.wait_for("return document.querySelectorAll('#bench-bare p').length >= arguments[0];",
                           "the bare editor", WORDS // WORDS_PER_PARAGRAPH)
        load_before = os.getloadavg()
        app_times, bare_times = [], []
        for _ in range(2):
            app_times += measure(note_view, ".note-editor", keys // 2)
            bare_times += measure(bare_view, "#bench-bare .ProseMirror", keys // 2)
        load_after = os.getloadavg()
        app, bare = summary(app_times), summary(bare_times)
    finally:
        for xvfb, home, desktop in reversed(started):
            if desktop:
                desktop.quit()
            home.remove()
            xvfb.terminate()
            xvfb.wait()
    print("typing latency, key press to the next painted frame (%d keys, %d words)" % (keys, WORDS))
    print("  note editor, with %d pictures: p50 %.1f ms, p95 %.1f ms" % (
        WORDS // WORDS_PER_PARAGRAPH // PICTURE_EVERY, app["p50"], app["p95"]))
    print("  bare TipTap (StarterKit), a page of its own: p50 %.1f ms, p95 %.1f ms" % (bare["p50"], bare["p95"]))
    missed = False
    for name in ("p50", "p95"):
        ratio = app[name] / bare[name]
        missed = missed or ratio > TARGET
        print("  ratio %s: %.2f (target at most %.1f): %s" % (name, ratio, TARGET, "met" if ratio <= TARGET else
                                                             "NOT met"))
    print("  load average before %.1f, %.1f, %.1f; after %.1f, %.1f, %.1f (%d cores)"
          % (*load_before, *load_after, os.cpu_count()))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
