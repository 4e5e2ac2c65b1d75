#!/usr/bin/env bash
# Builds the web client into web/dist, the directory the program embeds.
# Dependencies come from the committed lockfile; npm ci runs again only when it changed.
# The build itself runs again only when its inputs changed (the web sources, the local service's
# settings, the OSTRELLE_* environment), so the suites that need web/dist share one build per run.
set -euo pipefail
cd "$(dirname "$0")/../web"
stamp=node_modules/.ostrelle-lock-sha
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
  echo "web: installing the web client's npm packages (npm ci; some minutes the first time)"
  npm ci --no-audit --no-fund --loglevel=error
  echo "$want" > "$stamp"
fi
if [ "${1:-}" = "--deps-only" ]; then exit 0; fi
# Kept outside dist: everything in dist goes into the program's asset table.
built=node_modules/.ostrelle-dist-sha
inputs=$( {
  find . -path ./node_modules -prune -o -path ./dist -prune -o -type f -print0 | sort -z | xargs -0 sha256sum
  sha256sum "${OSTRELLE_SETTINGS:-../emulators/settings.json}" 2> /dev/null || true
  env | grep '^OSTRELLE_' | sort || true
} | sha256sum | cut -d' ' -f1)
if [ -f dist/index.html ] && [ -f build-meta/page-origins.json ] && [ -f "$built" ] && [ "$(cat "$built")" = "$inputs" ]; then
  echo "web: web/dist is up to date"
  exit 0
fi
rm -f "$built"
echo "web: building the web client into web/dist"
npm run --silent build
echo "$inputs" > "$built"
