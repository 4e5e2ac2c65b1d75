#!/usr/bin/env bash
# Builds the web client into web/dist, the directory the program embeds.
# Dependencies come from the committed lockfile; npm ci runs again only when it changed.
# The build itself runs again only when its inputs changed: the client's sources (with contract/) and settings (not
# its tests, its documentation or build-meta/, which the build writes), the content of the local
# service's settings file, and the values of the OSTRELLE_* variables the build reads (a path
# is keyed by the file's content), so the suites that need web/dist share one build per run.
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
content_of() { if [ -f "$1" ]; then sha256sum < "$1"; else echo "missing"; fi; }
inputs=$( {
  find . \( -path ./node_modules -o -path ./dist -o -path ./build-meta -o -path ./tests -o -path ./e2e \) -prune \
    -o -type f ! -name '*.test.*' ! -name '*.spec.*' ! -name '*.md' -print0 | sort -z | xargs -0 sha256sum
  # The modules shared with the service (contract/) are sources of the client too.
  if [ -d ../contract ]; then find ../contract -type f -name '*.ts' -print0 | sort -z | xargs -0 -r sha256sum; fi
  echo "settings $(content_of "${OSTRELLE_SETTINGS:-../emulators/settings.json}")"
  for name in $(grep -rhoE 'OSTRELLE_[A-Z0-9_]*[A-Z0-9]' build-tools vite.config.ts 2> /dev/null | sort -u); do
    [ -n "${!name+set}" ] || continue
    case "$name" in
      OSTRELLE_SETTINGS) ;;
      *) echo "$name=${!name}" ;; # OSTRELLE_PAGE_ORIGINS_FILE too: where the build writes
    esac
  done
} | sha256sum | cut -d' ' -f1)
if [ -f dist/index.html ] && [ -f "${OSTRELLE_PAGE_ORIGINS_FILE:-build-meta/page-origins.json}" ] && [ -f "$built" ] && [ "$(cat "$built")" = "$inputs" ]; then
  echo "web: web/dist is up to date"
  exit 0
fi
rm -f "$built"
echo "web: building the web client into web/dist"
npm run --silent build
echo "$inputs" > "$built"
