"""A recording driven from the page through the shell's bridge: the real program, the private
PulseAudio server of the suite (speech played into the microphone feed and into the speakers),
and every "audio_chunk" the page receives checked as a complete Ogg Vorbis file."""
import base64
import os
import struct
import subprocess
import tempfile
import threading
import time

import harness

SPEAKERS = "ostrelle_speakers"
MIC_FEED = "ostrelle_mic_feed"
MICROPHONE = "Test Microphone"
PHRASE = "Good morning everyone. Today we review the budget, then the hiring plan, and then the launch date."
# In-flight segments may still be encoded and emitted just after the stop returns; after this
# long nothing of the recording is left in the pipeline.
SETTLE_SECONDS = 2.0
QUIET_SECONDS = 2.5

# Listens for "audio_chunk" over the bridge and keeps what arrived, with the page's clock at arrival.
LISTEN = """
const bridge = window.__OSTRELLE_BRIDGE__;
if (!bridge) throw new Error('no shell bridge in this page');
window.__recording = { events: [], stoppedAt: null };
const handler = bridge.transformCallback((message) => {
  window.__recording.events.push({ name: message.event, keys: Object.keys(message.payload),
    payload: message.payload, arrivedAt: Date.now() });
});
return await bridge.invoke('plugin:event|listen', { event: 'audio_chunk', target: { kind: 'Any' }, handler });
"""

# Calls a command; resolves with {ok, value} or {ok: false, error} instead of throwing.
INVOKE = """
try {
  return { ok: true, value: await window.__OSTRELLE_BRIDGE__.invoke(arguments[0], arguments[1]) };
} catch (error) {
  return { ok: false, error: typeof error === 'string' ? error : String(error && error.message || error) };
}
"""

# The events from index `from` on, each chunk as base64 so it crosses the driver compactly.
EVENTS_FROM = """
const text = (bytes) => {
  let out = '';
  for (let i = 0; i < bytes.length; i += 8192) out += String.fromCharCode.apply(null, bytes.slice(i, i + 8192));
  return out;
};
return window.__recording.events.slice(arguments[0]).map((e) => ({
  name: e.name, keys: e.keys, source: e.payload.source, timestamp: e.payload.timestamp, arrivedAt: e.arrivedAt,
  isByteList: Array.isArray(e.payload.chunk) && e.payload.chunk.every((b) => Number.isInteger(b) && b >= 0 && b < 256),
  chunk: btoa(text(e.payload.chunk)),
}));
"""


def ogg_crc(data):
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def read_ogg_vorbis(data):
    """Checks one complete Ogg Vorbis file; returns (sample_rate, channels, seconds)."""
    pages, offset = [], 0
    while offset < len(data):
        assert data[offset:offset + 4] == b"OggS", "no capture pattern at byte %d" % offset
        header_type, granule, serial, sequence, crc, segments = struct.unpack_from("<BqIIIB", data, offset + 5)
        table = data[offset + 27:offset + 27 + segments]
        length = 27 + segments + sum(table)
        page = bytearray(data[offset:offset + length])
        assert len(page) == length, "page %d is cut short" % sequence
        page[22:26] = b"\0\0\0\0"
        assert ogg_crc(page) == crc, "page %d fails its checksum" % sequence
        pages.append((header_type, granule, serial, sequence, bytes(page[27 + segments:])))
        offset += length
    assert len(pages) >= 3, "only %d pages" % len(pages)
    assert pages[0][0] & 0x02, "the first page does not begin the stream"
    assert pages[-1][0] & 0x04, "the last page does not end the stream (file incomplete)"
    assert len({p[2] for p in pages}) == 1, "more than one logical stream"
    assert [p[3] for p in pages] == list(range(len(pages))), "page sequence numbers have gaps"
    identification = pages[0][4]
    assert identification[:7] == b"\x01vorbis", "first packet is not a Vorbis identification header"
    channels, rate = struct.unpack_from("<BI", identification, 11)
    following = pages[1][4]
    assert following[:7] == b"\x03vorbis", "second packet is not the comment header"
    assert b"\x05vorbis" in b"".join(p[4] for p in pages[1:3]), "no setup header"
    return rate, channels, pages[-1][1] / rate


def decoded_peak(data):
    """Decodes with oggdec to raw 16-bit samples; returns the largest magnitude, 0..1."""
    with tempfile.TemporaryDirectory() as folder:
        source, raw = os.path.join(folder, "chunk.ogg"), os.path.join(folder, "chunk.raw")
        with open(source, "wb") as out:
            out.write(data)
        subprocess.run(["oggdec", "--quiet", "--raw", "--output", raw, source], check=True, timeout=30)
        with open(raw, "rb") as pcm:
            samples = pcm.read()
    values = struct.unpack("<%dh" % (len(samples) // 2), samples[:len(samples) // 2 * 2])
    return max((abs(v) for v in values), default=0) / 32768.0


def pulse(*args):
    subprocess.run(list(args), check=True, timeout=60, capture_output=True)


def run(ctx, cases):
    if not os.environ.get("PULSE_RUNTIME_PATH"):
        raise RuntimeError("PULSE_RUNTIME_PATH is not set: the suite starts PulseAudio (scripts/pulse.sh)")
    # The tap follows the default sink; the speakers sink is what "the computer plays".
    pulse("pactl", "set-default-sink", SPEAKERS)
    home = harness.Home()
    speech = os.path.join(home.path, "speech.wav")
    pulse("espeak-ng", "-w", speech, PHRASE)
    desktop = ctx.desktop(home)
    state = {"events": [], "stop_index": None}

    def invoke(command, args=None):
        return desktop.run_async(INVOKE, command, args or {})

    try:
        desktop.wait_for_log(r"OSTRELLE-WEB mounted", "the web client's mount report")

        def listens():
            event_id = desktop.run_async(LISTEN)
            assert isinstance(event_id, int), event_id
        cases.check("the page listens for audio_chunk over the bridge", listens)

        def lists_devices():
            answer = invoke("list_audio_devices")
            assert answer["ok"], answer
            devices = answer["value"]
            assert devices[-1] == {"name": "System Audio", "id": "system:default", "is_input": False}, devices
            microphones = [d for d in devices if d["name"] == MICROPHONE]
            assert microphones and microphones[0]["is_input"], devices
            state["microphone"] = microphones[0]["id"]
        cases.check("list_audio_devices names the test microphone and ends with System Audio", lists_devices)

        def stop_idle():
            before = len(desktop.output_text())
            answer = invoke("stop_recording")
            assert answer == {"ok": True, "value": None}, answer
            assert "Stopping device" not in desktop.output_text()[before:]
        cases.check("stop_recording while idle succeeds and stops nothing", stop_idle)

        def refuses_bad_arguments():
            answer = invoke("start_recording")
            assert not answer["ok"] and "deviceId" in answer["error"] and "start_recording" in answer["error"], answer
        cases.check("start_recording without deviceId is refused before it runs", refuses_bad_arguments)

        def starts_twice():
            first = invoke("start_recording", {"deviceId": state["microphone"]})
            assert first == {"ok": True, "value": None}, first
            second = invoke("start_recording", {"deviceId": state["microphone"]})
            assert second == {"ok": True, "value": None}, second
            output = desktop.output_text()
            for line in ("Starting recording: " + state["microphone"], "Microphone recording started successfully",
                         "Stopping existing recording before starting new one",
                         "Cleaning up existing recording context", "Creating aggregate device", "Done"):
                assert line in output, "%r not printed; output ends: %s" % (line, output[-1500:])
        cases.check("a second start while recording replaces the recording", starts_twice)

        def records_and_stops():
            players = [threading.Thread(target=pulse, args=("paplay", "--device=" + sink, speech))
                       for sink in (SPEAKERS, MIC_FEED)]
            for player in players:
                player.start()
            for player in players:
                player.join(60)
            time.sleep(2)  # the pause after the speech closes the last segments
            answer = invoke("stop_recording")
            assert answer == {"ok": True, "value": None}, answer
            stopped_at = desktop.run("window.__recording.stoppedAt = Date.now(); return Date.now();")
            time.sleep(SETTLE_SECONDS)
            state["events"] = desktop.run(EVENTS_FROM, 0)
            state["stopped_at"] = stopped_at
            assert "Stopping device" in desktop.output_text()
        cases.check("speech is recorded from both sources and the recording stops", records_and_stops)

        def chunks_are_ogg_vorbis():
            events = state["events"]
            sources = sorted({e["source"] for e in events})
            assert sources == ["mic", "system_audio"], "sources seen: %s (%d events)" % (sources, len(events))
            for event in events:
                assert event["name"] == "audio_chunk", event["name"]
                assert event["keys"] == ["chunk", "timestamp", "source"], event["keys"]
                assert event["isByteList"], "chunk is not a list of bytes"
                data = base64.b64decode(event["chunk"])
                rate, channels, seconds = read_ogg_vorbis(data)
                if event["source"] == "system_audio":
                    assert (rate, channels) == (48000, 2), (rate, channels)
                assert 0.05 < seconds <= 10, "implausible duration %.3f s" % seconds
            # The phrase was heard: some chunk of each source holds clearly audible sound.
            for source in sources:
                peak = max(decoded_peak(base64.b64decode(e["chunk"])) for e in events if e["source"] == source)
                assert peak > 0.05, "%s chunks hold only near silence (peak %.4f)" % (source, peak)
        cases.check("the page received complete Ogg Vorbis chunks from mic and system_audio", chunks_are_ogg_vorbis)

        def nothing_after_stop():
            late_mic = [e for e in state["events"] if e["source"] == "mic" and e["timestamp"] > state["stopped_at"]]
            assert not late_mic, "microphone chunks made after the stop: %d" % len(late_mic)
            settled = len(state["events"])
            time.sleep(QUIET_SECONDS)
            later = desktop.run(EVENTS_FROM, settled)
            assert not later, "%d events after the stop: %s" % (len(later), [e["source"] for e in later])
        cases.check("nothing arrives after stop", nothing_after_stop)

        def system_entry_fails():
            answer = invoke("start_recording", {"deviceId": "system:default"})
            assert not answer["ok"], answer
            assert answer["error"].startswith("Failed to start microphone recording: "), answer["error"]
            before = desktop.run("return window.__recording.events.length;")
            pulse("paplay", "--device=" + SPEAKERS, speech)
            time.sleep(1)
            assert desktop.run("return window.__recording.events.length;") == before, "a failed start records"
            assert invoke("stop_recording") == {"ok": True, "value": None}
        cases.check("starting on the System Audio entry fails and leaves nothing running", system_entry_fails)
    finally:
        desktop.quit()
        home.remove()
