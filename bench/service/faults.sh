#!/usr/bin/env bash
# The fault benchmark: writers while the service's parts are killed with SIGKILL and brought back
# (faults.bench.mjs), then the full-disk case on a tmpfs it mounts (full-disk.bench.mjs, as root).
# Each runs the service on a data directory of its own, on loopback, and stops it afterwards; exits
# non-zero when something answered as done is not found afterwards.
#   BENCH_FAULT_SECONDS (default 90), BENCH_KILL_SECONDS, BENCH_SEARCH_WAIT, BENCH_DISK_MB: see the .mjs files
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${OSTRELLE_SERVER_BIN:-}" ]; then
  scripts/build-config.sh release ostrelle_service_server > /dev/null
fi
OSTRELLE_DATA_DIR="$(mktemp -d)"
export OSTRELLE_DATA_DIR
trap '"$PWD/emulators/service.sh" stop > /dev/null || true; rm -rf "$OSTRELLE_DATA_DIR"' EXIT
status=0
node bench/service/faults.bench.mjs || status=1
emulators/service.sh stop > /dev/null || status=1
node bench/service/full-disk.bench.mjs || status=1
exit $status
