#!/usr/bin/env bash
# Builds the web client and the program, starts the local service on a scratch data directory, and
# measures the timelines' frame time and the idle memory inside the program, drawn either way.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/desktop/prepare.sh
prepare functional ostrelle
python3 bench/desktop/timeline.py build/functional/src/ostrelle "${OSTRELLE_BENCH_ENTRIES:-2000}"
