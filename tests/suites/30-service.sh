#!/usr/bin/env bash
# Local service: our callables on the real Auth and Functions emulators, called through the
# Firebase JS SDK, with the storage/AI/search server that keeps the search index. Starts the service
# on a temporary data directory and stops it afterwards.
set -euo pipefail
out="$1"
cd "$(dirname "$0")/../.."
repo="$PWD"
# The suites' own ports (scripts/test-settings.sh), so a program left open by `make run` keeps its service.
OSTRELLE_SETTINGS="${OSTRELLE_SETTINGS:-$(scripts/test-settings.sh)}"
export OSTRELLE_SETTINGS
# The server from the functional build folder (shared with suites 20, 60, 61 and 62), so service.sh starts this checkout's server.
OSTRELLE_BUILD_LOG_DIR="$out" scripts/build-config.sh functional ostrelle_service_server > "$out/service-build.log" \
  || { tail -n 50 "$out/service-build.log"; exit 1; }
export OSTRELLE_SERVER_BIN="$repo/build/functional/emulators/server/ostrelle-server"
OSTRELLE_DATA_DIR="$(mktemp -d)"
export OSTRELLE_DATA_DIR
trap '"$repo/emulators/service.sh" stop > /dev/null || true; rm -rf "$OSTRELLE_DATA_DIR"' EXIT
emulators/service.sh start

cd emulators
status=0
report() { echo --test-reporter=spec --test-reporter-destination=stdout --test-reporter=junit --test-reporter-destination="$out/$1.xml"; }
# No colour codes: the junit reporter would write them into the XML, where they are invalid.
# One file at a time: the service answers one call at a time anyway.
# OSTRELLE_SERVICE_FILES (paths under emulators/) runs only those files, and not the restart tests.
# shellcheck disable=SC2046,SC2086
FORCE_COLOR=0 node --test --test-concurrency=1 --test-timeout=120000 $(report service) \
  ${OSTRELLE_SERVICE_FILES:-test/*.test.mjs} || status=1
[ -z "${OSTRELLE_SERVICE_FILES:-}" ] || exit $status
# The restart tests stop and start the service, so they run alone, after the rest: the burst right
# after a start, then the restart test.
# shellcheck disable=SC2046
FORCE_COLOR=0 node --test --test-timeout=600000 $(report service-burst) test/restart/burst.test.mjs || status=1
# shellcheck disable=SC2046
FORCE_COLOR=0 node --test --test-timeout=1200000 $(report service-restart) test/restart/restart.test.mjs || status=1
# Crashes (SIGKILL of each part, service.sh bringing it back), then a full disk on a tmpfs of its own.
# shellcheck disable=SC2046
FORCE_COLOR=0 node --test --test-timeout=1200000 $(report service-crash) test/restart/crash.test.mjs || status=1
# shellcheck disable=SC2046
FORCE_COLOR=0 node --test --test-timeout=1200000 $(report service-full-disk) test/restart/full-disk.test.mjs || status=1
exit $status
