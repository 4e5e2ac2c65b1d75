#!/usr/bin/env python3
"""A one-hour meeting through the real program at 20 times real time.

The meeting program (the real program over the in-memory audio system, bench/meeting) plays a fixture of
spoken phrases as the computer's sound: 720 units of 5 s, one phrase each. Its segmentation, encoder and
"audio_chunk" events are the program's own, and so is the page: the recorder uploads every chunk to the
local transcriber. At the end every chunk the native side emitted must be on the page as one transcript
item or one logged failure; the page's records (`__OSTRELLE_RECORDER__.chunks()`) say which.

WebKitGTK offers the page no heap figure, so the web process's memory (PSS and RSS from /proc) is read
at the start and at the end; bench/meeting/chromium_heap.mjs feeds the same chunks to the same page in
Chromium and reads its JavaScript heap there. The target: the web process's PSS at its lowest in an idle
minute after "Stop" within 30 MB of the start. PSS also moves with how many other processes on the machine
map the same libraries (WebKit's alone is some 60 MB of pages), so the growth is printed in two parts:
the file-backed pages', which tell of neighbours, and the process's own memory (anonymous and shared).
OSTRELLE_MEETING_SMAPS names a folder for copies of the web process's /proc smaps at the start, the end
and after the idle minute ("start", "end", "idle").

Usage: one_hour.py MEETING_PROGRAM FIXTURE [SECONDS] [SPEED]
(needs the running local service; bench/meeting/run.sh starts it and makes the fixture)
"""
import json
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "desktop"))
import harness  # noqa: E402
import run as desktop_run  # noqa: E402

IDLE_SECONDS = 60
GROWTH_TARGET_MB = 30
SUMMARY = """
const c = window.__OSTRELLE_RECORDER__ ? window.__OSTRELLE_RECORDER__.chunks() : [];
const items = window.__OSTRELLE_RECORDER__ ? window.__OSTRELLE_RECORDER__.items().length : 0;
const failures = {};
for (const r of c) if (r.outcome === 'failed') failures[r.failure] = (failures[r.failure] || 0) + 1;
return {records: c.length, items,
        pending: c.filter((r) => r.outcome === 'pending').length,
        transcribed: c.filter((r) => r.outcome === 'transcribed').length,
        failed: c.filter((r) => r.outcome === 'failed').length, failures,
        retries: c.reduce((sum, r) => sum + r.retries, 0)};
"""


def children(pid):
    """Every process below `pid`."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
    found, frontier = [], [pid]
    while frontier:
        parent = frontier.pop()
        for child, its_parent in parents.items():
            if its_parent == parent:
                found.append(child)
                frontier.append(child)
    return found


def memory_kib(pid):
    """PSS, RSS and the PSS of file-backed pages of one process, in KiB."""
    values = {}
    with open("/proc/%d/smaps_rollup" % pid) as rollup:
        for line in rollup:
            name, _, rest = line.partition(":")
            if name in ("Pss", "Rss", "Pss_File"):
                values[name] = int(rest.split()[0])
    return values


def keep_smaps(pid, name):
    """Copies the process's smaps into the folder OSTRELLE_MEETING_SMAPS names, if any."""
    folder = os.environ.get("OSTRELLE_MEETING_SMAPS")
    if folder:
        with open("/proc/%d/smaps" % pid) as source, open(os.path.join(folder, name), "w") as out:
            out.write(source.read())


def web_process(program_pids):
    """The page's web process: the largest WebKitWebProcess below the program."""
    best = None
    for pid in program_pids:
        for child in children(pid):
            try:
                with open("/proc/%d/comm" % child) as comm:
                    if not comm.read().startswith("WebKitWebProces"):
                        continue
                size = memory_kib(child)
            except OSError:
                continue
            if best is None or size["Rss"] > best[1]["Rss"]:
                best = (child, size)
    if best is None:
        raise AssertionError("no WebKitWebProcess below the program (pids %s)" % program_pids)
    return best[0]


def native_counts(output):
    """What the native side did, from its console lines."""
    def count(pattern):
        return len(re.findall(pattern, output, re.MULTILINE))
    return {
        "segments": count(r"===== START ==== Processing transcription request"),
        "encoded": count(r"^Transcription successful$"),
        "encoder_lost": count(r"^Transcription (timeout|error)"),
        "emit_failed": count(r"Failed to (emit|send) transcription result"),
        "silent_skipped": count(r"^Skipping silent chunk from system_audio"),
    }


def lost_segments(output):
    """Each segment the encoder did not give back: its start line and what the console said of it."""
    lost, started = [], None
    for line in output.splitlines():
        if line.startswith("===== START ==== Processing transcription request"):
            started = line
        elif re.match(r"Transcription (timeout|error)", line):
            lost.append("%s -> %s" % (started, line))
    return lost


def keep_console(output):
    """Writes the program's console where OSTRELLE_MEETING_CONSOLE says (default: a file in /tmp)."""
    path = os.environ.get("OSTRELLE_MEETING_CONSOLE") or "/tmp/ostrelle-meeting-console-%d.txt" % os.getpid()
    with open(path, "w", encoding="utf-8") as out:
        out.write(output)
    return path


def main(program, fixture, seconds="3600", speed="20"):
    seconds, speed = float(seconds), float(speed)
    ctx = desktop_run.Context(program, "/tmp", "")
    account = harness.LocalService(ctx.settings).account_with_organization("bench-meeting")
    xvfb, display = harness.start_xvfb()
    home = harness.Home(prefix="ostrelle-meeting-")
    env = {"OSTRELLE_MEETING_FIXTURE": os.path.abspath(fixture), "OSTRELLE_MEETING_SECONDS": str(seconds),
           "OSTRELLE_MEETING_SPEED": str(speed)}
    desktop = harness.Desktop(program, display, home, extra_env=env)
    try:
        desktop.sign_in_and_open(account, "/%s/app/note/new?type=note&action=voice" % account["organizationId"],
                                 timeout=90)
        desktop.wait_for_element('[data-testid="recording-dot"]')
        web_pid = web_process(desktop.program_pids())
        start_memory = memory_kib(web_pid)
        keep_smaps(web_pid, "start")
        started = time.monotonic()
        peak = dict(start_memory)
        played_at = None
        backlog = None
        summary = None
        # The meeting plays for seconds / speed; the transcriber may lag behind it. Generous limit.
        deadline = started + seconds / speed + 1800
        while time.monotonic() < deadline:
            time.sleep(2)
            now = memory_kib(web_pid)
            peak = {k: max(peak[k], now[k]) for k in peak}
            summary = desktop.run(SUMMARY, timeout=30)
            native = native_counts(desktop.output_text())
            if played_at is None and "Meeting fixture played:" in desktop.output_text():
                played_at = time.monotonic()
                backlog = summary["pending"] + max(0, native["encoded"] - summary["records"])
            settled_native = native["segments"] == native["encoded"] + native["encoder_lost"]
            if played_at and settled_native and summary["pending"] == 0 and summary["records"] >= native["encoded"] \
                    and time.monotonic() - played_at > 5:
                break
        settled_at = time.monotonic()
        end_memory = memory_kib(web_pid)
        keep_smaps(web_pid, "end")
        # The page cannot ask WebKit for a collection. "Stop" ends the level meter's animation, the
        # page's only work left; the lowest reading of an idle minute after it is the floor its timed
        # collections reach (while recording, the readings swing by tens of MB between collections).
        desktop.run("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Stop').click();")
        desktop.wait_for("return !document.querySelector('[data-testid=\"recording-dot\"]');", "the stop")
        idle_memory = memory_kib(web_pid)
        lowest_pss = dict(idle_memory)  # the whole reading at the lowest PSS, for its file-backed part
        for _ in range(IDLE_SECONDS // 5):
            time.sleep(5)
            now = memory_kib(web_pid)
            idle_memory = {k: min(idle_memory[k], now[k]) for k in idle_memory}
            if now["Pss"] < lowest_pss["Pss"]:
                lowest_pss = now
        keep_smaps(web_pid, "idle")
        output = desktop.output_text()
    finally:
        desktop.quit()
        # Kept whatever happened, so that a failed run still says what the program printed.
        print("the program's console: %s" % keep_console(desktop.output_text()))
        home.remove()
        xvfb.terminate()
        xvfb.wait()
    native = native_counts(output)
    for line in lost_segments(output):
        print("lost in the encoder: %s" % line)
    # A segment whose encode neither ended nor failed nor timed out is lost without a word: a failure too.
    unended = native["segments"] - native["encoded"] - native["encoder_lost"]
    if unended:
        print("segments the encoder never answered for: %d" % unended)
    emitted = native["encoded"] - native["emit_failed"]
    accounted = summary["transcribed"] + summary["failed"]
    print("meeting: %.0f s of fixture at %.0fx real time, played in %s" % (
        seconds, speed, "%.0f s" % (played_at - started) if played_at else "NOT FINISHED"))
    print("native side: %d segments sent to the encoder, %d encoded, %d lost in the encoder, %d emit failures, "
          "%d silent segments skipped" % (native["segments"], native["encoded"], native["encoder_lost"],
                                           native["emit_failed"], native["silent_skipped"]))
    print("chunks emitted: %d; on the page: %d records, %d transcribed (%d transcript items), %d failed %s, "
          "%d pending" % (emitted, summary["records"], summary["transcribed"], summary["items"], summary["failed"],
                          json.dumps(summary["failures"]), summary["pending"]))
    print("unaccounted chunks: %d; tries the service could not take, sent again: %d" % (
        emitted - accounted, summary["retries"]))
    share = summary["items"] / emitted if emitted else 0.0
    print("chunks that ended as transcript items: %d of %d, %.1f %% (target at least 95 %%: %s); %d cores, "
          "load average %s" % (summary["items"], emitted, 100 * share, "met" if share >= 0.95 else "MISSED",
                               len(os.sched_getaffinity(0)), ", ".join("%.1f" % v for v in os.getloadavg())))
    print("transcriber backlog when the meeting ended: %s chunks; all settled %.0f s after the end" % (
        backlog, settled_at - played_at if played_at else float("nan")))
    for kind in ("Pss", "Rss"):
        print("web process (WebKitWebProcess) %s: start %.1f MB, end %.1f MB (%+.1f MB), lowest in %d s idle after "
              "Stop %.1f MB (%+.1f MB), peak %.1f MB" % (
                  kind.upper(), start_memory[kind] / 1024, end_memory[kind] / 1024,
                  (end_memory[kind] - start_memory[kind]) / 1024, IDLE_SECONDS, idle_memory[kind] / 1024,
                  (idle_memory[kind] - start_memory[kind]) / 1024, peak[kind] / 1024))
    growth_mb = (idle_memory["Pss"] - start_memory["Pss"]) / 1024
    file_mb = (lowest_pss["Pss_File"] - start_memory["Pss_File"]) / 1024
    # Judged on the process's own memory: the file-backed pages' share of PSS moves with how many
    # other processes map the same libraries, by tens of MB between runs with RSS unchanged.
    own_mb = growth_mb - file_mb
    memory_ok = own_mb <= GROWTH_TARGET_MB
    print("web process PSS after the idle minute: %+.1f MB from the start; file-backed pages %+.1f MB, its own "
          "memory %+.1f MB (target within %d MB: %s); load average %s" % (
              growth_mb, file_mb, own_mb, GROWTH_TARGET_MB, "met" if memory_ok else "MISSED",
              ", ".join("%.1f" % v for v in os.getloadavg())))
    ok = played_at is not None and emitted == accounted and summary["records"] == emitted and \
        summary["items"] == summary["transcribed"] and native["encoder_lost"] == 0 and native["emit_failed"] == 0 \
        and unended == 0
    if not ok:
        print("FAILED: some chunk is not accounted for")
    if share < 0.95:
        print("FAILED: fewer than 95 % of the chunks ended as transcript items")
    if not memory_ok:
        print("FAILED: the web process kept more than %d MB of its own after the idle minute" % GROWTH_TARGET_MB)
    return 0 if ok and share >= 0.95 and memory_ok else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
