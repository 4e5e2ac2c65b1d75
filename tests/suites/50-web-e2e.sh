#!/usr/bin/env bash
# The built web client in Debian's Chromium (playwright-core, headless) against the real local
# service, which this suite starts on a scratch data directory and stops afterwards.
set -euo pipefail
out="$1"
cd "$(dirname "$0")/../.."
repo="$PWD"
# The suites' own ports (scripts/test-settings.sh), so a program left open by `make run` keeps its service.
OSTRELLE_SETTINGS="${OSTRELLE_SETTINGS:-$(scripts/test-settings.sh)}"
export OSTRELLE_SETTINGS
scripts/build-web.sh
# The storage/AI/search server from the functional build folder (shared with suites 20, 30, 60 and 62):
# uploads and search in the page need it.
OSTRELLE_BUILD_LOG_DIR="$out" scripts/build-config.sh functional ostrelle_service_server > "$out/service-build.log" \
  || { tail -n 50 "$out/service-build.log"; exit 1; }
export OSTRELLE_SERVER_BIN="$repo/build/functional/emulators/server/ostrelle-server"

if [ ! -x emulators/service.sh ]; then
  echo "50-web-e2e: the local service (emulators/service.sh) is missing; the end-to-end tests need it" >&2
  exit 1
fi
data_dir=$(mktemp -d)
export OSTRELLE_DATA_DIR="$data_dir"
cleanup() {
  "$repo/emulators/service.sh" stop || true
  rm -rf "$data_dir"
}
trap cleanup EXIT
emulators/service.sh start

cd web
# No colour codes: the junit reporter would write them into the XML, where they are invalid.
# OSTRELLE_E2E_FILES (paths under web/) runs only those files.
# shellcheck disable=SC2086
FORCE_COLOR=0 node --test --test-timeout=600000 --test-concurrency=1 \
  --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=junit --test-reporter-destination="$out/web-e2e.xml" \
  ${OSTRELLE_E2E_FILES:-e2e/*.test.mjs}
