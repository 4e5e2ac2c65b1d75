#!/usr/bin/env bash
# Builds the web client and the program, starts the local service on a scratch data directory, and
# measures the timelines' frame time and the idle memory inside the program, drawn either way.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
scripts/build-web.sh > /dev/null
scripts/build-config.sh functional ostrelle ostrelle_service_server > /dev/null
data_dir=$(mktemp -d)
export OSTRELLE_DATA_DIR="$data_dir"
export OSTRELLE_SERVER_BIN="$PWD/build/functional/emulators/server/ostrelle-server"
trap '"$repo/emulators/service.sh" stop > /dev/null || true; rm -rf "$data_dir"' EXIT
emulators/service.sh start > /dev/null
python3 bench/desktop/timeline.py build/functional/src/ostrelle "${OSTRELLE_BENCH_ENTRIES:-2000}"
