#!/usr/bin/env bash
# Native unit tests: warnings as errors, under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
out="$1"
cd "$(dirname "$0")/../.."
OSTRELLE_BUILD_LOG_DIR="$out" scripts/build-config.sh asan tests_unit
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Only tests_unit is built here: the functional tests' "NOT_BUILT" stand-ins carry no label, so
# they are left out by name.
ctest --test-dir build/asan -LE functional -E '_NOT_BUILT$' -j"$(nproc)" --output-on-failure --output-junit "$out/native.xml"
