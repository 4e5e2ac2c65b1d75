"""The side panel's "Meetings" tab inside the program: speech played into the suite's test microphone
is recorded and transcribed, and "Create Document" puts the meeting document at the cursor of the
open note, after what was already written. A reload, and the title bar's close, then run the page's
leave handlers, whose guard asks before the unsaved document is dropped.

Under the driver, WebKit answers a page's leave question itself (it goes on), so no dialog shows here;
the dialog and its answers are the shell suite's (tests/shell/e2e.py)."""
import os
import subprocess
import time

import harness

MIC_FEED = "ostrelle_mic_feed"
MICROPHONE = "Test Microphone"
PHRASE = "Good morning everyone. Today we review the budget, then the hiring plan, and then the launch date."

# Picks the test microphone in the recorder's device list, as a user would.
PICK_MICROPHONE = """
const select = document.querySelector('[data-testid="input-device"]');
const option = [...(select ? select.options : [])].find((item) => item.textContent.trim() === arguments[0]);
if (!option) return false;
select.value = option.value;
select.dispatchEvent(new Event('change', { bubbles: true }));
return true;
"""

# The note's own text in document order, without a suggestion hint drawn into it.
# Logs, from the page's last leave handler, whether the handlers before it (the editor's guard) asked.
WATCH_LEAVING = """
addEventListener('beforeunload', (event) => {
  window.__OSTRELLE_BRIDGE__.invoke('plugin:log|log', { level: 3, message: 'LEAVE-ASKED ' + event.defaultPrevented });
});
return true;
"""

NOTE_TEXT = """
const editor = document.querySelector('.note-editor');
if (!editor) return '';
const copy = editor.cloneNode(true);
copy.querySelectorAll('[data-testid="ai-suggestion"]').forEach((hint) => hint.remove());
return copy.innerText;
"""


def run(ctx, cases):
    if not os.environ.get("PULSE_RUNTIME_PATH"):
        raise RuntimeError("PULSE_RUNTIME_PATH is not set: the suite starts PulseAudio (scripts/pulse.sh)")
    account = harness.LocalService(ctx.settings).account_with_organization("desktop-meeting")
    note = "/%s/app/note/new?type=note" % account["organizationId"]
    home = harness.Home()
    speech = os.path.join(home.path, "speech.wav")
    subprocess.run(["espeak-ng", "-w", speech, PHRASE], check=True, timeout=60, capture_output=True)
    desktop = ctx.desktop(home)
    try:
        def opens_note():
            desktop.wait_for("return !!window.__OSTRELLE_LOCAL__;", "the web client")
            desktop.window_rect(1200, 700)
            desktop.run_async("await window.__OSTRELLE_LOCAL__.signIn(arguments[0], arguments[1]);"
                              "setTimeout(() => location.assign(arguments[2]), 0);",
                              account["email"], account["password"], note)
            desktop.wait_for_element('[data-testid="ai-side-panel"]', timeout=60)
            # The editable body itself takes the keys; the cursor stays at the end of the line.
            desktop.click(".note-editor")
            desktop._session("POST", "/element/%s/value" % desktop.find(".note-editor"),
                             {"text": "Agenda written before the meeting"})
            desktop.wait_for("const text = (() => {" + NOTE_TEXT + "})(); return text.includes(arguments[0]);",
                             "the typed line", "Agenda written before the meeting")
        if not cases.check("a new note opens with the side panel", opens_note):
            return

        def records():
            desktop.click('[data-testid="ai-tab-meetings"]')
            desktop.wait_for(PICK_MICROPHONE, "the test microphone in the device list", MICROPHONE, timeout=60)
            desktop.click('[data-testid="recorder-main-button"]')
            desktop.wait_for_element('[data-testid="recording-dot"]')
            subprocess.run(["paplay", "--device=" + MIC_FEED, speech], check=True, timeout=60, capture_output=True)
            # The pause after the speech closes the last segment; the transcript shows what was heard.
            desktop.wait_for("return document.querySelectorAll('[data-testid=\"transcript-bubble\"]').length > 0;",
                             "a transcript line", timeout=60)
            desktop.click('[data-testid="recorder-main-button"]')
            desktop.wait_for("return !document.querySelector('[data-testid=\"recording-dot\"]');", "the stop")
        if not cases.check("the Meetings tab records the microphone and shows the transcript", records):
            return

        def create_document():
            desktop.click('[data-testid="create-document"]')
            return desktop.wait_for(
                "const text = (() => {" + NOTE_TEXT + "})(); return text.includes('Action Items') && text;",
                "the meeting document in the note", timeout=60)

        def creates_document():
            text = create_document()
            before, _, after = text.partition("Agenda written before the meeting")
            assert "Action Items" in after and "Action Items" not in before, text
            desktop.settled_screenshot("%s/desktop-meeting-panel.png" % ctx.results)
        if not cases.check('"Create Document" inserts the meeting document at the cursor of the note',
                           creates_document):
            return

        def leaving_asks(leave):
            desktop.run(WATCH_LEAVING)
            desktop.log_offset = desktop.home.log_size()
            leave()
            asked = desktop.wait_for_log(r"LEAVE-ASKED (true|false)", "the page's leave handlers").group(1)
            assert asked == "true", "the page's guard did not ask"

        def reload_asks():
            leaving_asks(lambda: desktop.run("setTimeout(() => location.reload(), 0); return true;"))
            desktop.wait_for_mount("/app/note/new")
        if not cases.check('a reload after "Create Document" runs the guard, which asks first', reload_asks):
            return

        def close_asks():
            desktop.wait_for_element('[data-testid="ai-side-panel"]', timeout=60)
            records()
            create_document()
            # A real click on the title bar's close button, through X.
            x, y = desktop.run("const box = document.querySelector('.title-bar-close').getBoundingClientRect();"
                               "return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];")
            window = desktop.window()
            leaving_asks(lambda: harness.x_tool(ctx.display, "xdotool", "mousemove", "--window", window, str(x),
                                                str(y), "click", "1"))
            # Let go by the driver's answer, the window closes and the program ends.
            deadline = time.monotonic() + harness.STEP_TIMEOUT
            while desktop.program_pids() and time.monotonic() < deadline:
                time.sleep(0.1)
            assert not desktop.program_pids(), "the program is still running"
        cases.check('closing the window after "Create Document" runs the guard, which asks first', close_asks)
    finally:
        desktop.quit()
        home.remove()
