#!/usr/bin/env bash
# Builds the web client and the program, starts the local service on a scratch data directory, and
# times the profile's export and the inbox at size against a small organization inside the program.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/desktop/prepare.sh
prepare functional ostrelle
python3 bench/desktop/pages.py build/functional/src/ostrelle "${OSTRELLE_BENCH_ROUNDS:-5}"
