#!/usr/bin/env bash
# Builds the web client and the program, starts the local service on a scratch data directory, and
# compares the store-ready time inside the program with Chromium's on the same build.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
scripts/build-web.sh > /dev/null
cmake -S . -B build/desktop -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTRELLE_WERROR=ON \
  -DOSTRELLE_BUILD_BENCH=OFF > /dev/null
cmake --build build/desktop -j"$(nproc)" --target ostrelle ostrelle_service_server > /dev/null
data_dir=$(mktemp -d)
export OSTRELLE_DATA_DIR="$data_dir"
export OSTRELLE_SERVER_BIN="$PWD/build/desktop/emulators/server/ostrelle-server"
trap '"$repo/emulators/service.sh" stop > /dev/null || true; rm -rf "$data_dir"' EXIT
emulators/service.sh start > /dev/null
python3 bench/desktop/store_ready.py build/desktop/src/ostrelle "${OSTRELLE_BENCH_RUNS:-7}"
