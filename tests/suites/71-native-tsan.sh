#!/usr/bin/env bash
# Native tests labelled "tsan" (channels, runtime, pipeline) under ThreadSanitizer.
set -euo pipefail
out="$1"
cd "$(dirname "$0")/../.."
OSTRELLE_BUILD_LOG_DIR="$out" scripts/build-config.sh tsan tests_tsan
# A report is a failure, not a warning.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
ctest --test-dir build/tsan -L tsan -j"$(nproc)" --output-on-failure --output-junit "$out/native-tsan.xml"
