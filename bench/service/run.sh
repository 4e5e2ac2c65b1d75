#!/usr/bin/env bash
# Runs the service benchmark on a temporary data directory and prints figures; exits non-zero when
# the burst right after start-up misses its targets (the other two assert nothing).
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/service-ports.sh
OSTRELLE_DATA_DIR="$(mktemp -d)"
export OSTRELLE_DATA_DIR
trap '"$PWD/emulators/service.sh" stop > /dev/null || true; rm -rf "$OSTRELLE_DATA_DIR"' EXIT
# The index benchmark needs the search server: build the one service.sh starts by default.
# Through the release configuration's own settings, so `make build`'s folder stays as it was.
if [ -z "${OSTRELLE_SERVER_BIN:-}" ]; then
  scripts/build-config.sh release ostrelle_service_server > /dev/null
fi
# The burst starts the service itself, since it measures the first calls after a start.
status=0
node bench/service/burst.bench.mjs || status=1
node bench/service/init_app.bench.mjs
node bench/service/index_sync.bench.mjs
exit $status
