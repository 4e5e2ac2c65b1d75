#!/usr/bin/env bash
# N simultaneous real-time meetings: builds the web client, the chunk cutter and the server (release
# folder), makes the fixture, starts the local service with its transcriber pool on a scratch data
# directory and plays the meetings in Chromium (bench/meeting/meetings.mjs). Each meeting is
# OSTRELLE_MEETINGS_SECONDS (60) of the fixture at real time; OSTRELLE_MEETINGS_STEPS ("1 2 4 8 16 24")
# are the meeting counts tried in turn, each of them, so a lost chunk at any N is found. The service and
# the browser run on OSTRELLE_MEETINGS_CPUS ("2-7": six cores); OSTRELLE_MEETINGS_LEAST_N (10) is the
# smallest largest-N with chunk-to-bubble p95 under 2 s that passes.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
seconds="${OSTRELLE_MEETINGS_SECONDS:-60}"
steps="${OSTRELLE_MEETINGS_STEPS:-1 2 4 8 16 24}"
cpus="${OSTRELLE_MEETINGS_CPUS:-2-7}"
least="${OSTRELLE_MEETINGS_LEAST_N:-10}"
. bench/service-ports.sh
scripts/build-web.sh > /dev/null
scripts/build-config.sh release meeting_chunks ostrelle_service_server > /dev/null
scratch=$(mktemp -d)
export OSTRELLE_DATA_DIR="$scratch/service"
export OSTRELLE_SERVER_BIN="$PWD/build/release/emulators/server/ostrelle-server"
trap '"$repo/emulators/service.sh" stop > /dev/null || true; rm -rf "$scratch"' EXIT

. bench/meeting/fixture.sh
make_fixture "$scratch"
mkdir "$scratch/chunks"
cut=$(build/release/bench/meeting/meeting_chunks "$scratch/fixture.raw" "$seconds" "$scratch/chunks")
echo "fixture: ${#MEETING_PHRASES[@]} phrases in 5-second units, $seconds s of meeting; $cut chunks a meeting"
taskset -c "$cpus" emulators/service.sh start > /dev/null
taskset -c "$cpus" node bench/meeting/meetings.mjs "$scratch/chunks" "$steps" "$least"
