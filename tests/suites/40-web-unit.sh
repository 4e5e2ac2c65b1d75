#!/usr/bin/env bash
# Web client unit tests (Vitest in jsdom) after a strict type check. The time zone is set
# far from UTC so that local-day rules are tested where they differ from UTC days.
set -euo pipefail
out="$1"
cd "$(dirname "$0")/../.."
scripts/build-web.sh --deps-only
cd web
npx vue-tsc --noEmit -p tsconfig.json
TZ=Pacific/Kiritimati npx vitest run --reporter=default --reporter=junit --outputFile.junit="$out/web-unit.xml"
