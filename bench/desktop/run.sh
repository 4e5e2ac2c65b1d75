#!/usr/bin/env bash
# Builds the web client and the program, starts the local service on a scratch data directory, and
# compares the store-ready time inside the program with Chromium's on the same build.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/desktop/prepare.sh
# Through the functional configuration's own settings and folder, which the desktop suite shares.
prepare functional ostrelle
python3 bench/desktop/store_ready.py build/functional/src/ostrelle "${OSTRELLE_BENCH_RUNS:-7}"
