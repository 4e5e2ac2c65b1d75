#!/usr/bin/env bash
# Runs the service benchmark on a temporary data directory; prints figures, asserts nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
OSTRELLE_DATA_DIR="$(mktemp -d)"
export OSTRELLE_DATA_DIR
trap '"$PWD/emulators/service.sh" stop > /dev/null || true; rm -rf "$OSTRELLE_DATA_DIR"' EXIT
emulators/service.sh start
node bench/service/init_app.bench.mjs
