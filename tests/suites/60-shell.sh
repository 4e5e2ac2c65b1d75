#!/usr/bin/env bash
# Desktop shell end to end: the real program built with the fixture pages, under an Xvfb server and a
# private PulseAudio server that this suite starts and stops itself.
set -euo pipefail
out="$1"
cd "$(dirname "$0")/../.."
OSTRELLE_BUILD_LOG_DIR="$out" scripts/build-config.sh functional ostrelle_shell_e2e
export PULSE_RUNTIME_PATH="$PWD/build/pulse-shell"
trap 'scripts/pulse.sh stop' EXIT
scripts/pulse.sh start
timeout 300 python3 tests/shell/e2e.py build/functional/tests/shell/ostrelle_shell_e2e "$out/shell-e2e.xml" \
  "$out/shell-window.png"
