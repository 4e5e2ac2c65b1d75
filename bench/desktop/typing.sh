#!/usr/bin/env bash
# Builds the web client, the program and the bare editor's program (release folder, with the
# benchmarks), starts the local service on a scratch data directory, and measures typing in a long
# note against a bare TipTap editor in a page of its own.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
scripts/build-web.sh > /dev/null
scripts/build-config.sh release ostrelle ostrelle_bare_editor_app ostrelle_service_server > /dev/null
data_dir=$(mktemp -d)
export OSTRELLE_DATA_DIR="$data_dir"
export OSTRELLE_SERVER_BIN="$PWD/build/release/emulators/server/ostrelle-server"
trap '"$repo/emulators/service.sh" stop > /dev/null || true; rm -rf "$data_dir"' EXIT
emulators/service.sh start > /dev/null
python3 bench/desktop/typing.py build/release/src/ostrelle build/release/bench/desktop/ostrelle_bare_editor_app \
  "${OSTRELLE_BENCH_KEYS:-150}"
