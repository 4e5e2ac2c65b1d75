#!/usr/bin/env bash
# Functional audio tests against a private PulseAudio server that this suite starts and stops.
set -euo pipefail
out="$1"
cd "$(dirname "$0")/../.."
OSTRELLE_BUILD_LOG_DIR="$out" scripts/build-config.sh functional tests_functional
export PULSE_RUNTIME_PATH="$PWD/build/pulse-functional"
trap 'scripts/pulse.sh stop' EXIT
scripts/pulse.sh start
ctest --test-dir build/functional -L functional --timeout 300 --output-on-failure --output-junit "$out/audio.xml"
