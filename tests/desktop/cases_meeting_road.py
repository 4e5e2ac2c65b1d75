"""The meeting's whole road in the real program: a new note opened with "action" "voice" starts
recording by itself; speech played into the test microphone and into the default sink comes back as
"mic" and "system_audio" bubbles from the local transcriber, also while the side panel shows another
tab; leaving while recording asks first; "Stop", "Create Document", and the meeting document with its
four sections lands in the note, which is saved; after a restart the archive still shows the meeting."""
import os
import subprocess
import threading

import harness

SPEAKERS = "ostrelle_speakers"
MIC_FEED = "ostrelle_mic_feed"
MIC_PHRASE = "Good morning everyone. Today we review the budget, then the hiring plan, and then the launch date."
SYSTEM_PHRASE = "Thank you. The budget is approved, and the launch moves to Friday."
SECTIONS = ["Summary", "Overview", "Conclusions", "Action Items"]

BUBBLES = """
return [...document.querySelectorAll('[data-testid="transcript-bubble"]')]
  .map((node) => ({ source: node.dataset.source, text: node.innerText.trim() }));
"""
# Every chunk the page received, and what became of it.
CHUNKS = "return window.__OSTRELLE_RECORDER__ ? window.__OSTRELLE_RECORDER__.chunks() : [];"
ITEMS = "return window.__OSTRELLE_RECORDER__ ? window.__OSTRELLE_RECORDER__.items() : [];"
# The id of the stored note whose text holds the meeting document.
SAVED_NOTE = """
const found = [];
const walk = (value) => {
  if (!value || typeof value !== 'object') return;
  if (typeof value.id === 'string' && JSON.stringify(value.contentAsString || value.contentAsJsonString || '')
      .includes('Action Items')) found.push(value.id);
  Object.values(value).forEach(walk);
};
walk(window.__OSTRELLE_LOCAL__.dailyAppState());
return !location.pathname.includes('/note/new') && found[0];
"""
# The computed padding of a button, as "top right bottom left".
PADDING = """
const style = getComputedStyle(document.querySelector(arguments[0]));
return [style.paddingTop, style.paddingRight, style.paddingBottom, style.paddingLeft].join(' ');
"""
HEADINGS = "return [...document.querySelectorAll('.note-editor h2')].map((node) => node.innerText.trim());"


def pulse(*args):
    subprocess.run(list(args), check=True, timeout=60, capture_output=True)


def speech(home, name, phrase):
    path = os.path.join(home.path, name + ".wav")
    pulse("espeak-ng", "-w", path, phrase)
    return path


def play_both(mic_file, system_file):
    """Plays the two files at once, into the microphone feed and into the speakers."""
    errors = []

    def play(device, path):
        try:
            pulse("paplay", "--device=" + device, path)
        except Exception as error:  # reported by the caller
            errors.append(error)
    players = [threading.Thread(target=play, args=(MIC_FEED, mic_file)),
               threading.Thread(target=play, args=(SPEAKERS, system_file))]
    for player in players:
        player.start()
    return players, errors


def run(ctx, cases):
    if not os.environ.get("PULSE_RUNTIME_PATH"):
        raise RuntimeError("PULSE_RUNTIME_PATH is not set: the suite starts PulseAudio (scripts/pulse.sh)")
    # The system-audio half follows the default sink; the speakers sink is what "the computer plays".
    pulse("pactl", "set-default-sink", SPEAKERS)
    account = harness.LocalService(ctx.settings).account_with_organization("desktop-road")
    voice_note = "/%s/app/note/new?type=note&action=voice" % account["organizationId"]
    home = harness.Home()
    mic_file = speech(home, "mic", MIC_PHRASE)
    system_file = speech(home, "system", SYSTEM_PHRASE)
    desktop = ctx.desktop(home)
    saved = {}
    try:
        def starts_by_itself():
            desktop.window_rect(1200, 700)
            desktop.sign_in_and_open(account, voice_note, timeout=90)
            desktop.wait_for_element('[data-testid="meeting-recorder"]')
            desktop.wait_for_element('[data-testid="recording-dot"]')
            # The recorder's plain buttons keep their own padding over the base styles' button reset.
            for button, padding in (('[data-testid="recorder-main-button"]', "10px 24px 10px 24px"),
                                    ('[data-testid="recorder-view-archive"]', "8px 0px 8px 0px")):
                assert desktop.run(PADDING, button) == padding, (button, desktop.run(PADDING, button))
            # The address loses its "action", so a reload does not start a second recording.
            desktop.wait_for("return !location.search.includes('action=');", "the address without its action")
        if not cases.check('a new note opened with "action" "voice" starts recording by itself', starts_by_itself):
            return

        def transcribes_both_sources():
            before = len(desktop.run(CHUNKS))
            players, errors = play_both(mic_file, system_file)
            # While the speech plays, the side panel shows the assistant: the recorder is gone from the
            # page, and the chunks that arrive meanwhile must still reach the transcript.
            desktop.click('[data-testid="ai-tab-ai-assistant"]')
            desktop.wait_for("return !document.querySelector('[data-testid=\"meeting-recorder\"]');",
                             "the recorder out of the page")
            desktop.wait_for("return (() => {" + CHUNKS + "})().length > arguments[0];",
                             "a chunk received while the assistant tab is shown", before, timeout=90)
            for player in players:
                player.join(90)
            assert not errors, errors
            desktop.click('[data-testid="ai-tab-meetings"]')
            bubbles = desktop.wait_for(
                "const bubbles = (() => {" + BUBBLES + "})();"
                "const has = (source) => bubbles.some((b) => b.source === source && b.text.length > 0);"
                "return has('mic') && has('system_audio') && bubbles;",
                '"mic" and "system_audio" bubbles with text', timeout=120)
            assert {b["source"] for b in bubbles} == {"mic", "system_audio"}, bubbles
            desktop.settled_screenshot("%s/desktop-road-transcript.png" % ctx.results)
        if not cases.check('speech from the microphone and the computer comes back as "mic" and "system_audio" '
                           'bubbles, also across a tab switch', transcribes_both_sources):
            return

        def asks_before_leaving():
            desktop.click('[data-testid="entry-close"]')
            desktop.wait_for_element('[data-testid="meeting-leave-dialog"]')
            desktop.click('[data-testid="meeting-leave-cancel"]')
            desktop.wait_for("return !document.querySelector('[data-testid=\"meeting-leave-dialog\"]');",
                             "the dialog closed")
            assert "/note/new" in desktop.url(), desktop.url()
            assert desktop.run("return window.__OSTRELLE_RECORDER__.isRecording();"), "the recording stopped"
        cases.check("leaving the note while recording asks first, and staying keeps the recording",
                    asks_before_leaving)

        def stops_and_accounts_for_every_chunk():
            desktop.click('[data-testid="recorder-main-button"]')
            desktop.wait_for("return !document.querySelector('[data-testid=\"recording-dot\"]');", "the stop")
            # Chunks still in the pipeline arrive after the stop; each one ends transcribed or failed.
            chunks = desktop.wait_for(
                "const chunks = (() => {" + CHUNKS + "})();"
                "return chunks.length > 0 && chunks.every((c) => c.outcome !== 'pending') && chunks;",
                "every chunk settled", timeout=90)
            failed = [c for c in chunks if c["outcome"] == "failed"]
            assert not failed, failed
            items = desktop.run(ITEMS)
            assert len(items) == len(chunks), (items, chunks)
            assert {c["source"] for c in chunks} == {"mic", "system_audio"}, chunks
        cases.check("after the stop every chunk the page received is one transcript item",
                    stops_and_accounts_for_every_chunk)

        def creates_and_saves_document():
            desktop.click('[data-testid="create-document"]')
            headings = desktop.wait_for(
                "const h = (() => {" + HEADINGS + "})(); return h.includes('Action Items') && h;",
                "the meeting document in the note", timeout=90)
            assert headings == SECTIONS, headings
            desktop.click('[data-testid="entry-save"]')
            # A saved note closes its editor; the store then holds it with the document.
            note_id = desktop.wait_for(SAVED_NOTE, "the saved note in the store", timeout=60)
            saved["path"] = "/%s/app/note/%s" % (account["organizationId"], note_id)
            desktop.settled_screenshot("%s/desktop-road-document.png" % ctx.results)
        if not cases.check('"Create Document" puts the four sections into the note, and the note is saved',
                           creates_and_saves_document):
            return

        def archive_after_restart():
            nonlocal desktop
            desktop.quit()
            desktop = ctx.desktop(home)
            desktop.window_rect(1200, 700)
            desktop.wait_for_mount()
            desktop.log_offset = home.log_size()
            desktop.run("location.assign(arguments[0]);", saved["path"])
            desktop.wait_for_mount(saved["path"], timeout=90)
            headings = desktop.wait_for("const h = (() => {" + HEADINGS + "})(); return h.length > 0 && h;",
                                        "the saved note's document")
            assert headings == SECTIONS, headings
            if not desktop.run("return !!document.querySelector('[data-testid=\"meeting-recorder\"]');"):
                desktop.click('[data-testid="ai-tab-meetings"]')
            desktop.click('[data-testid="recorder-view-archive"]')
            summary = desktop.wait_for(
                "const card = document.querySelector('[data-testid=\"archive-card\"]');"
                "return card && card.innerText;", "the meeting in the archive")
            assert "Action Items" in summary or "Summary" in summary, summary
            desktop.settled_screenshot("%s/desktop-road-archive.png" % ctx.results)
        cases.check("after a restart the note holds the document and the archive shows the meeting",
                    archive_after_restart)
    finally:
        desktop.quit()
        home.remove()
