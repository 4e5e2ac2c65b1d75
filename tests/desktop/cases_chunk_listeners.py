"""Every "audio_chunk" reaches the page once. A reload ends the listeners of the document it leaves,
so the new document's recorder is the only one served; a navigation inside the page keeps the
page's listener, which goes on receiving every chunk."""
import os
import subprocess

import harness

SPEAKERS = "ostrelle_speakers"
MIC_FEED = "ostrelle_mic_feed"
PHRASE = "Good morning everyone. Today we review the budget, then the hiring plan."
RECORDER = '[data-testid="meeting-recorder"]'
MAIN_BUTTON = '[data-testid="recorder-main-button"]'
RECORDING_DOT = '[data-testid="recording-dot"]'
CHUNKS = "return window.__OSTRELLE_RECORDER__ ? window.__OSTRELLE_RECORDER__.chunks() : [];"
SETTLED = ("const chunks = (() => {" + CHUNKS + "})();"
           "return chunks.length > arguments[0] && chunks.every((c) => c.outcome !== 'pending') && chunks;")



def pulse(*args):
    subprocess.run(list(args), check=True, timeout=60, capture_output=True)


def twice(chunks):
    """The chunks the page received more than once: same source, emission time and size."""
    seen, repeated = set(), []
    for chunk in chunks:
        key = (chunk["source"], chunk["emittedAt"], chunk["bytes"])
        if key in seen:
            repeated.append(key)
        seen.add(key)
    return repeated


def click(desktop, css):
    """A click whose failure names what was clicked."""
    try:
        desktop.click(css)
    except harness.DriverError as error:
        raise AssertionError("clicking %s: %s" % (css, error)) from None


def click_shown(desktop, css, what, text=None):
    desktop.wait_for(harness.MARK_SHOWN, what + " on screen", css, text)
    click(desktop, "[data-shown]")


def record(desktop, speech, started_by_page=False):
    """Records the phrase once; returns the chunks the page received for it, once all are settled."""
    if not desktop.run(harness.MARK_SHOWN, RECORDER, None):
        click_shown(desktop, '[data-testid="ai-tab-meetings"]', "the Meetings tab")
    desktop.wait_for(harness.MARK_SHOWN, "the recorder's button on screen", MAIN_BUTTON)
    before = len(desktop.run(CHUNKS))
    if not started_by_page:
        click_shown(desktop, MAIN_BUTTON, "Start")
    desktop.wait_for(harness.MARK_SHOWN, "the recording mark on screen", RECORDING_DOT)
    pulse("paplay", "--device=" + MIC_FEED, speech)
    desktop.wait_for("return (() => {" + CHUNKS + "})().length > arguments[0];", "a chunk of this recording",
                     before, timeout=60)
    click_shown(desktop, MAIN_BUTTON, "Stop")
    desktop.wait_for("return !document.querySelector(arguments[0]);", "the stop", RECORDING_DOT)
    # A chunk delivered twice arrives with its first delivery; once all are settled, both are in.
    return desktop.wait_for(SETTLED, "every chunk settled", before, timeout=90)[before:]


def run(ctx, cases):
    if not os.environ.get("PULSE_RUNTIME_PATH"):
        raise RuntimeError("PULSE_RUNTIME_PATH is not set: the suite starts PulseAudio (scripts/pulse.sh)")
    pulse("pactl", "set-default-sink", SPEAKERS)
    account = harness.LocalService(ctx.settings).account_with_organization("desktop-listeners")
    organization = account["organizationId"]
    home = harness.Home()
    speech = os.path.join(home.path, "speech.wav")
    pulse("espeak-ng", "-w", speech, PHRASE)
    desktop = ctx.desktop(home)
    try:
        def once_after_reload():
            desktop.window_rect(1200, 700)
            desktop.sign_in_and_open(account, "/%s/app/note/new?type=note" % organization, timeout=90)
            first = record(desktop, speech)
            assert not twice(first), twice(first)
            desktop.log_offset = home.log_size()
            desktop.run("location.reload();")
            desktop.wait_for_mount("/app/note/new", timeout=90)
            again = record(desktop, speech)
            assert again and not twice(again), "after the reload, %d chunks, received twice: %s" % (
                len(again), twice(again))
        if not cases.check("after a reload each chunk reaches the page once", once_after_reload):
            return

        def once_after_navigation():
            # Closing the note goes to My Day inside the page, and the side navigation to the meeting
            # notes, whose "Start recording" opens a new note that starts recording by itself.
            click_shown(desktop, '[data-testid="entry-close"]', "the note's close button")
            desktop.wait_for("return location.pathname.endsWith('/app/my-day');", "My Day")
            click_shown(desktop, ".navigation-destination", "\"Meeting notes\"", text="Meeting notes")
            desktop.wait_for("return location.pathname.endsWith('/app/my-day/private-meeting-notes');",
                             "the meeting notes")
            click_shown(desktop, '[data-testid="create-voice"]', "the meeting notes' \"Start recording\"")
            desktop.wait_for("return location.pathname.includes('/app/note/');", "the new note")
            received = record(desktop, speech, started_by_page=True)
            assert received and not twice(received), "after a navigation, %d chunks, received twice: %s" % (
                len(received), twice(received))
        cases.check("after leaving the note page and coming back each chunk reaches the page once",
                    once_after_navigation)
    finally:
        desktop.quit()
        home.remove()
