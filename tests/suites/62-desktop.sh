#!/usr/bin/env bash
# The web client inside the real desktop program, under Xvfb, driven through WebKit's WebDriver
# server, against the local service and a private PulseAudio server that this suite starts and stops.
set -euo pipefail
out="$1"
cd "$(dirname "$0")/../.."
repo="$PWD"
command -v WebKitWebDriver > /dev/null || { echo "62-desktop: WebKitWebDriver is missing (scripts/install-deps.sh)" >&2; exit 1; }
# The suites' own ports (scripts/test-settings.sh), so a program left open by `make run` keeps its service.
OSTRELLE_SETTINGS="${OSTRELLE_SETTINGS:-$(scripts/test-settings.sh)}"
export OSTRELLE_SETTINGS
scripts/build-web.sh > "$out/desktop-web-build.log"
OSTRELLE_BUILD_LOG_DIR="$out" scripts/build-config.sh functional ostrelle ostrelle_service_server

export PULSE_RUNTIME_PATH="$PWD/build/pulse-desktop"
OSTRELLE_DATA_DIR="$(mktemp -d)"
export OSTRELLE_DATA_DIR
export OSTRELLE_SERVER_BIN="$PWD/build/functional/emulators/server/ostrelle-server"
cleanup() {
  "$repo/emulators/service.sh" stop > /dev/null || true
  scripts/pulse.sh stop
  rm -rf "$OSTRELLE_DATA_DIR"
}
trap cleanup EXIT
scripts/pulse.sh start
emulators/service.sh start > "$out/desktop-service.log"
timeout 1500 python3 tests/desktop/run.py build/functional/src/ostrelle "$out"
