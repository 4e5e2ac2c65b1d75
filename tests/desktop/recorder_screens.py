#!/usr/bin/env python3
"""Screenshots of the meeting recorder inside the program (the recorder, a transcript, the archive),
and of My Day, the note with its meeting document and the tasks page, light and dark, at a desktop
and a phone size. Not a test: scripts/recorder-screens.sh runs it, and a person looks at the files.

Usage: recorder_screens.py PROGRAM OUTDIR   (needs web/dist, the built program, the running local
service and the suite's PulseAudio server)
"""
import os
import sys

import harness
import run as desktop_run
from cases_meeting_road import HEADINGS, MIC_PHRASE, SYSTEM_PHRASE, play_both, pulse, speech

SIZES = [(1200, 700), (390, 844)]
BOTH_SOURCES = """
const sources = [...document.querySelectorAll('[data-testid="transcript-bubble"]')]
  .filter((node) => node.innerText.trim()).map((node) => node.dataset.source);
return sources.includes('mic') && sources.includes('system_audio');
"""
SET_MODE = """
const root = document.documentElement;
// As the colour-mode setting does, without the reload that would lose the transcript.
root.classList.remove('light-mode', 'dark-mode');
root.classList.add(arguments[0] + '-mode');
root.classList.toggle('dark', arguments[0] === 'dark');
root.classList.toggle('ion-palette-dark', arguments[0] === 'dark');
"""


def shots(desktop, outdir, name, before=None):
    for width, height in SIZES:
        desktop.window_rect(width, height)
        desktop.wait_for("return innerWidth === arguments[0] && innerHeight === arguments[1];",
                         "a %dx%d window" % (width, height), width, height)
        for mode in ("light", "dark"):
            desktop.run(SET_MODE, mode)
            if before:
                before()
            path = os.path.join(outdir, "%s-%dx%d-%s.png" % (name, width, height, mode))
            desktop.settled_screenshot(path)
            print(path, flush=True)
    desktop.window_rect(1200, 700)


def main(program, outdir):
    os.makedirs(outdir, exist_ok=True)
    ctx = desktop_run.Context(program, outdir, "")
    pulse("pactl", "set-default-sink", "ostrelle_speakers")
    account = harness.LocalService(ctx.settings).account_with_organization("recorder-screens")
    organization = account["organizationId"]
    xvfb, display = harness.start_xvfb()
    home = harness.Home()
    mic_file = speech(home, "mic", MIC_PHRASE)
    system_file = speech(home, "system", SYSTEM_PHRASE)
    desktop = harness.Desktop(program, display, home)
    try:
        desktop.window_rect(1200, 700)
        desktop.sign_in_and_open(account, "/%s/app/note/new?type=note" % organization, timeout=90)
        desktop.click('[data-testid="ai-tab-meetings"]')
        desktop.wait_for_element('[data-testid="recorder-main-button"]')
        shots(desktop, outdir, "recorder")
        desktop.click('[data-testid="recorder-main-button"]')
        desktop.wait_for_element('[data-testid="recording-dot"]')
        players, errors = play_both(mic_file, system_file)
        for player in players:
            player.join(90)
        assert not errors, errors
        desktop.wait_for(BOTH_SOURCES, "bubbles of both sources", timeout=120)
        desktop.click('[data-testid="recorder-main-button"]')
        desktop.wait_for("return !document.querySelector('[data-testid=\"recording-dot\"]');", "the stop")
        shots(desktop, outdir, "transcript")
        desktop.click('[data-testid="create-document"]')
        desktop.wait_for("return (() => {" + HEADINGS + "})().includes('Action Items');", "the document",
                         timeout=90)
        shots(desktop, outdir, "note-document")
        desktop.click('[data-testid="recorder-view-archive"]')
        desktop.wait_for_element('[data-testid="archive-card"]')
        shots(desktop, outdir, "archive")
        for name, path, ready in (("my-day", "my-day", '[data-testid="notes-page"], ion-content'),
                                  ("tasks", "tasks", "ion-content")):
            desktop.log_offset = home.log_size()
            desktop.run("location.assign(arguments[0]);", "/%s/app/%s" % (organization, path))
            desktop.wait_for_mount("/app/" + path, timeout=90)
            desktop.wait_for_element(ready)
            shots(desktop, outdir, name)
    finally:
        desktop.quit()
        home.remove()
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main(*sys.argv[1:3])
