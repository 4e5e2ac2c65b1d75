#!/usr/bin/env bash
# Starts or stops a private PulseAudio server for tests and benchmarks.
#
#   scripts/pulse.sh start   # prints nothing; the server listens on $PULSE_RUNTIME_PATH/native
#   scripts/pulse.sh stop
#
# The server runs as root without a system bus, with only the modules loaded here:
# - sink "ostrelle_speakers": what the computer plays; its monitor is the system-audio half;
# - sink "ostrelle_mic_feed": tests play speech into it;
# - sources remapped from the feed's monitor, so they look like real microphones rather than
#   monitors: "Test Microphone" (s16, mono, 48 kHz), "Float Microphone" (float32, stereo,
#   44.1 kHz), and three in formats the recorder does not read itself, which the server converts:
#   "Wide Microphone" (s32, mono), "Deep Microphone" (s24, stereo) and "Byte Microphone" (u8, mono).
# module-remap-source only accepts a description with a blank when it is quoted twice, as below.
# Callers export PULSE_RUNTIME_PATH (default build/pulse) so every client finds this server.
set -euo pipefail
cd "$(dirname "$0")/.."
runtime="${PULSE_RUNTIME_PATH:-$PWD/build/pulse}"
pidfile="$runtime/ostrelle-pulse.pid"

start() {
  command -v pulseaudio >/dev/null || { echo "pulseaudio is not installed (scripts/install-deps.sh)" >&2; exit 1; }
  stop_quietly
  mkdir -p "$runtime/state"
  chmod 700 "$runtime"
  # HOME and the state path stay inside the runtime folder so nothing of the machine's own is touched.
  HOME="$runtime/state" PULSE_RUNTIME_PATH="$runtime" PULSE_STATE_PATH="$runtime/state" \
    pulseaudio -n --daemonize=yes --exit-idle-time=-1 --use-pid-file=yes --disallow-exit=no \
      --log-target=file:"$runtime/pulse.log" \
      -L "module-native-protocol-unix auth-anonymous=1 socket=$runtime/native" \
      -L "module-null-sink sink_name=ostrelle_speakers rate=48000 channels=2 sink_properties=device.description=Speakers" \
      -L "module-null-sink sink_name=ostrelle_mic_feed rate=48000 channels=1 format=s16le sink_properties=device.description=Microphone_Feed" \
      -L "module-remap-source source_name=ostrelle_mic master=ostrelle_mic_feed.monitor channels=1 rate=48000 format=s16le source_properties=\"device.description='Test Microphone'\"" \
      -L "module-remap-source source_name=ostrelle_mic_float master=ostrelle_mic_feed.monitor channels=2 rate=44100 format=float32le source_properties=\"device.description='Float Microphone'\"" \
      -L "module-remap-source source_name=ostrelle_mic_s32 master=ostrelle_mic_feed.monitor channels=1 rate=48000 format=s32le source_properties=\"device.description='Wide Microphone'\"" \
      -L "module-remap-source source_name=ostrelle_mic_s24 master=ostrelle_mic_feed.monitor channels=2 rate=48000 format=s24le source_properties=\"device.description='Deep Microphone'\"" \
      -L "module-remap-source source_name=ostrelle_mic_u8 master=ostrelle_mic_feed.monitor channels=1 rate=48000 format=u8 source_properties=\"device.description='Byte Microphone'\""
  for _ in $(seq 50); do
    [ -S "$runtime/native" ] && PULSE_RUNTIME_PATH="$runtime" pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! PULSE_RUNTIME_PATH="$runtime" pactl info >/dev/null 2>&1; then
    echo "PulseAudio did not start; see $runtime/pulse.log" >&2
    exit 1
  fi
  # The daemon writes its pid file into its runtime folder; keep our own copy to stop exactly it.
  cp "$runtime/pid" "$pidfile"
}

stop_quietly() {
  [ -f "$pidfile" ] || return 0
  local pid
  pid=$(cat "$pidfile")
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -f "$pidfile"
}

case "${1:-}" in
  start) start ;;
  stop) stop_quietly ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
