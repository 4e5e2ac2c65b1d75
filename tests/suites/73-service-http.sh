#!/usr/bin/env bash
# The local storage, AI and search server over HTTP, checked with the clients the web client uses
# (Firebase SDK at the real Auth emulator, the typesense client). Uses the sanitizer build, so memory
# faults in request handling fail the suite too.
set -euo pipefail
out="$1"
cd "$(dirname "$0")/../.."
OSTRELLE_BUILD_LOG_DIR="$out" scripts/build-config.sh asan ostrelle_service_server make_test_chunk
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SERVICE_SERVER="$PWD/build/asan/emulators/server/ostrelle-server"
export MAKE_TEST_CHUNK="$PWD/build/asan/tests/service_server/make_test_chunk"
# The Auth emulator runs from the local service's own firebase-tools installation.
emulators/service.sh packages > "$out/emulators-packages.log" 2>&1 || { cat "$out/emulators-packages.log"; exit 1; }
cd tests/service_http
npm ci --no-audit --no-fund --loglevel=error > "$out/npm.log" 2>&1 || { cat "$out/npm.log"; exit 1; }
# No colour codes: the junit reporter would write them into the XML, where they are invalid.
FORCE_COLOR=0 node --test --test-timeout=180000 --test-concurrency=1 \
  --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=junit --test-reporter-destination="$out/service-http.xml" \
  ai.test.mjs search.test.mjs storage.test.mjs
