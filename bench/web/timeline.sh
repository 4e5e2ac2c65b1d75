#!/usr/bin/env bash
# Builds the web client, starts the local service on a scratch data directory, runs the timeline benchmark.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
. bench/service-ports.sh
scripts/build-web.sh
data_dir=$(mktemp -d)
export OSTRELLE_DATA_DIR="$data_dir"
trap '"$repo/emulators/service.sh" stop || true; rm -rf "$data_dir"' EXIT
emulators/service.sh start
node bench/web/timeline.mjs
