#!/usr/bin/env bash
# The one-hour meeting: builds the web client, the meeting program and the chunk cutter (release
# folder, with the benchmarks), makes the fixture with espeak-ng and sox, starts the local service on a
# scratch data directory, then plays the meeting through the program and feeds the same chunks to the
# page in Chromium. OSTRELLE_MEETING_SECONDS (3600) and OSTRELLE_MEETING_SPEED (20) change the meeting;
# OSTRELLE_MEETING_HALVES ("webkit chromium") picks the halves.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
seconds="${OSTRELLE_MEETING_SECONDS:-3600}"
speed="${OSTRELLE_MEETING_SPEED:-20}"
halves="${OSTRELLE_MEETING_HALVES:-webkit chromium}"
scripts/build-web.sh > /dev/null
scripts/build-config.sh release meeting_program meeting_chunks ostrelle_service_server > /dev/null
scratch=$(mktemp -d)
export OSTRELLE_DATA_DIR="$scratch/service"
export OSTRELLE_SERVER_BIN="$PWD/build/release/emulators/server/ostrelle-server"
trap '"$repo/emulators/service.sh" stop > /dev/null || true; rm -rf "$scratch"' EXIT

# Twelve phrases, each the start of a 5-second unit of meeting; the fixture plays them in turn.
phrases=(
  "Let us review the budget." "The hiring plan is next." "Sales grew in March."
  "We ship the release on Friday." "Please send the notes today." "The design review went well."
  "Anna will call the client." "The servers need more memory." "Marketing wants a new logo."
  "We meet again on Monday." "The report is almost done." "Thanks everyone for coming."
)
for i in "${!phrases[@]}"; do
  espeak-ng -w "$scratch/phrase.wav" "${phrases[$i]}"
  sox -V1 "$scratch/phrase.wav" -r 48000 -c 2 -b 32 -e floating-point -t raw "$scratch/unit-$(printf %02d "$i").raw" \
    pad 0 5 trim 0 5
done
cat "$scratch"/unit-*.raw > "$scratch/fixture.raw"
mkdir "$scratch/chunks"
cut=$(build/release/bench/meeting/meeting_chunks "$scratch/fixture.raw" "$seconds" "$scratch/chunks")
echo "fixture: ${#phrases[@]} phrases in 5-second units, $seconds s of meeting; the program's segmentation cuts $cut chunks"

status=0
for half in $halves; do
  # A fresh service for each half: the local transcriber works through uploads whose page gave up on
  # them, and one half's leftovers would otherwise time out the other's.
  emulators/service.sh start > /dev/null
  case "$half" in
    webkit) python3 bench/meeting/one_hour.py build/release/bench/meeting/meeting_program "$scratch/fixture.raw" \
      "$seconds" "$speed" || status=1 ;;
    chromium) node bench/meeting/chromium_heap.mjs "$scratch/chunks" "$speed" || status=1 ;;
    *) echo "unknown half: $half" >&2; status=1 ;;
  esac
  emulators/service.sh stop > /dev/null
done
exit $status
