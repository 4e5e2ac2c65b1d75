#!/usr/bin/env bash
# Builds the web client and the program, starts the local service on a scratch data directory, and
# compares the store-ready time inside the program with Chromium's on the same build.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
scripts/build-web.sh > /dev/null
# Through the functional configuration's own settings and folder, which the desktop suite shares.
scripts/build-config.sh functional ostrelle ostrelle_service_server > /dev/null
data_dir=$(mktemp -d)
export OSTRELLE_DATA_DIR="$data_dir"
export OSTRELLE_SERVER_BIN="$PWD/build/functional/emulators/server/ostrelle-server"
trap '"$repo/emulators/service.sh" stop > /dev/null || true; rm -rf "$data_dir"' EXIT
emulators/service.sh start > /dev/null
python3 bench/desktop/store_ready.py build/functional/src/ostrelle "${OSTRELLE_BENCH_RUNS:-7}"
