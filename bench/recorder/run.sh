#!/usr/bin/env bash
# Chunk to bubble inside the program: builds the web client and the program, starts the local service
# on a scratch data directory and a private PulseAudio server, and reports the per-chunk times.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
. bench/service-ports.sh
scripts/build-web.sh > /dev/null
scripts/build-config.sh functional ostrelle ostrelle_service_server > /dev/null
data_dir=$(mktemp -d)
export OSTRELLE_DATA_DIR="$data_dir"
export OSTRELLE_SERVER_BIN="$PWD/build/functional/emulators/server/ostrelle-server"
export PULSE_RUNTIME_PATH="$PWD/build/pulse-bench-recorder"
trap '"$repo/emulators/service.sh" stop > /dev/null || true; scripts/pulse.sh stop; rm -rf "$data_dir"' EXIT
scripts/pulse.sh start
emulators/service.sh start > /dev/null
python3 bench/recorder/chunk_to_bubble.py build/functional/src/ostrelle "${OSTRELLE_BENCH_PHRASES:-12}"
