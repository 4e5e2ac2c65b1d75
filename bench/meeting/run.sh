#!/usr/bin/env bash
# The one-hour meeting: builds the web client, the meeting program and the chunk cutter (release
# folder, with the benchmarks), makes the fixture with espeak-ng and sox, starts the local service on a
# scratch data directory, then plays the meeting through the program and feeds the same chunks to the
# page in Chromium. OSTRELLE_MEETING_SECONDS (3600) and OSTRELLE_MEETING_SPEED (20) change the meeting;
# OSTRELLE_MEETING_HALVES ("webkit chromium") picks the halves. OSTRELLE_MEETING_DECODERS gives the local
# transcriber that many decoders instead of the settings' own, so that it falls behind the meeting on
# purpose (one decoder does not keep up with 20x) and the page's chunks wait and are sent again.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
seconds="${OSTRELLE_MEETING_SECONDS:-3600}"
speed="${OSTRELLE_MEETING_SPEED:-20}"
halves="${OSTRELLE_MEETING_HALVES:-webkit chromium}"
. bench/service-ports.sh
scripts/build-web.sh > /dev/null
scripts/build-config.sh release meeting_program meeting_chunks ostrelle_service_server > /dev/null
scratch=$(mktemp -d)
export OSTRELLE_DATA_DIR="$scratch/service"
export OSTRELLE_SERVER_BIN="$PWD/build/release/emulators/server/ostrelle-server"
service_settings="${OSTRELLE_SETTINGS:-$repo/emulators/settings.json}"
service() { OSTRELLE_SETTINGS="$service_settings" "$repo/emulators/service.sh" "$@"; }
trap 'service stop > /dev/null || true; rm -rf "$scratch"' EXIT
if [ -n "${OSTRELLE_MEETING_DECODERS:-}" ]; then
  node -e 'const fs = require("fs"); const s = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
    const n = Number(process.argv[2]);
    if (!Number.isInteger(n) || n < 1) throw new Error("OSTRELLE_MEETING_DECODERS must be a whole number from 1");
    s.speech = { ...(s.speech || {}), decoders: n };
    fs.writeFileSync(process.argv[3], JSON.stringify(s, null, 2) + "\n");' \
    "$service_settings" "$OSTRELLE_MEETING_DECODERS" "$scratch/service-settings.json"
  service_settings="$scratch/service-settings.json"
  echo "the local transcriber runs $OSTRELLE_MEETING_DECODERS decoder(s)"
fi

. bench/meeting/fixture.sh
make_fixture "$scratch"
mkdir "$scratch/chunks"
cut=$(build/release/bench/meeting/meeting_chunks "$scratch/fixture.raw" "$seconds" "$scratch/chunks")
echo "fixture: ${#MEETING_PHRASES[@]} phrases in 5-second units, $seconds s of meeting; the program's segmentation cuts $cut chunks"

status=0
for half in $halves; do
  # A fresh service for each half: the local transcriber works through uploads whose page gave up on
  # them, and one half's leftovers would otherwise time out the other's.
  service start > /dev/null
  case "$half" in
    webkit) python3 bench/meeting/one_hour.py build/release/bench/meeting/meeting_program "$scratch/fixture.raw" \
      "$seconds" "$speed" || status=1 ;;
    chromium) node bench/meeting/chromium_heap.mjs "$scratch/chunks" "$speed" || status=1 ;;
    *) echo "unknown half: $half" >&2; status=1 ;;
  esac
  service stop > /dev/null
done
exit $status
