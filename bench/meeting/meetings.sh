#!/usr/bin/env bash
# N simultaneous real-time meetings: builds the web client, the chunk cutter and the server (release
# folder), makes the fixture, starts the local service with its transcriber pool on a scratch data
# directory and plays the meetings in Chromium (bench/meeting/meetings.mjs). Each meeting is
# OSTRELLE_MEETINGS_SECONDS (60) of the fixture at real time; OSTRELLE_MEETINGS_STEPS ("1 2 4 8 16 24 32")
# are the meeting counts tried in turn, up to the first that misses.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
seconds="${OSTRELLE_MEETINGS_SECONDS:-60}"
steps="${OSTRELLE_MEETINGS_STEPS:-1 2 4 8 16 24 32}"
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
emulators/service.sh start > /dev/null
node bench/meeting/meetings.mjs "$scratch/chunks" "$steps"
