#!/usr/bin/env bash
# Screenshots of the meeting recorder, its transcript and archive, and of My Day, a note and the tasks
# page inside the program, light and dark, at 1200 x 700 and 390 x 844, into build/screens (or the
# folder given). For a person to look at; no test. Starts its own service and PulseAudio server.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"
out="${1:-$PWD/build/screens}"
scripts/build-web.sh > /dev/null
scripts/build-config.sh functional ostrelle ostrelle_service_server > /dev/null
data_dir=$(mktemp -d)
export OSTRELLE_DATA_DIR="$data_dir"
export OSTRELLE_SERVER_BIN="$PWD/build/functional/emulators/server/ostrelle-server"
export PULSE_RUNTIME_PATH="$PWD/build/pulse-screens"
trap '"$repo/emulators/service.sh" stop > /dev/null || true; scripts/pulse.sh stop; rm -rf "$data_dir"' EXIT
scripts/pulse.sh start
emulators/service.sh start > /dev/null
python3 tests/desktop/recorder_screens.py build/functional/src/ostrelle "$out"
