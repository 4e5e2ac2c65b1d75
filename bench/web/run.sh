#!/usr/bin/env bash
# Builds the web client, starts the local service on a scratch data directory, runs the web benchmark.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
. bench/service-ports.sh
scripts/build-web.sh
data_dir=$(mktemp -d)
export OSTRELLE_DATA_DIR="$data_dir"
trap '"$repo/emulators/service.sh" stop || true; rm -rf "$data_dir"' EXIT
emulators/service.sh start
# Each exits 1 when it misses its target; every one runs all the same.
status=0
node bench/web/first-route.mjs || status=1
node bench/web/suggestion-latency.mjs || status=1
node bench/web/tasks-page.mjs || status=1
exit $status
