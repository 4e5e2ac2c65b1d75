#!/usr/bin/env bash
# Builds the web client into web/dist, the directory the program embeds.
# Dependencies come from the committed lockfile; npm ci runs again only when it changed.
set -euo pipefail
cd "$(dirname "$0")/../web"
stamp=node_modules/.ostrelle-lock-sha
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
  npm ci --no-audit --no-fund --loglevel=error
  echo "$want" > "$stamp"
fi
if [ "${1:-}" = "--deps-only" ]; then exit 0; fi
npm run --silent build
