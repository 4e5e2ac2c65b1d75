#!/usr/bin/env bash
# Builds the web client, the program and the bare editor's program (release folder, with the
# benchmarks), starts the local service on a scratch data directory, and measures typing in a long
# note against a bare TipTap editor in a page of its own.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/desktop/prepare.sh
prepare release ostrelle ostrelle_bare_editor_app
python3 bench/desktop/typing.py build/release/src/ostrelle build/release/bench/desktop/ostrelle_bare_editor_app \
  "${OSTRELLE_BENCH_KEYS:-150}"
