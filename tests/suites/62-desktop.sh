#!/usr/bin/env bash
# The web client inside the real desktop program, under Xvfb, driven through WebKit's WebDriver
# server, against the local service and a private PulseAudio server that this suite starts and stops.
set -euo pipefail
out="$1"
cd "$(dirname "$0")/../.."
command -v WebKitWebDriver > /dev/null || { echo "62-desktop: WebKitWebDriver is missing (scripts/install-deps.sh)" >&2; exit 1; }
scripts/build-web.sh > "$out/desktop-web-build.log"
OSTRELLE_BUILD_LOG_DIR="$out" scripts/build-config.sh functional ostrelle ostrelle_service_server

export PULSE_RUNTIME_PATH="$PWD/build/pulse-desktop"
# Run alone, the suite starts the service and stops it on exit; under scripts/test.sh it shares the
# run's one start (tests/suites/lib/service.sh).
source tests/suites/lib/service.sh
cleanup() {
  service_down
  scripts/pulse.sh stop
}
trap cleanup EXIT
scripts/pulse.sh start
service_up "$out/desktop-service.log"
timeout 1500 python3 tests/desktop/run.py build/functional/src/ostrelle "$out"
