#!/usr/bin/env bash
# Starts the local service with the demo account, then opens the program's window.
# Without a display it runs under a private Xvfb server and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
program="$build/src/ostrelle"
if [ ! -x "$program" ]; then
  echo "ostrelle: $program was not built." >&2
  exit 1
fi
if [ ! -f web/dist/index.html ]; then
  echo "ostrelle: the web client is not built (no web/dist/index.html); the window shows only the asset table's error." >&2
fi
scripts/register-scheme.sh "$program"
emulators/service.sh start
trap 'emulators/service.sh stop' EXIT
echo "ostrelle: making the demo account (emulators/scripts/seed.mjs)"
(cd emulators && npm run --silent seed)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "ostrelle: no display here, so the window opens on a virtual X server (Xvfb); nothing is shown." >&2
  xvfb-run -a -s "-screen 0 1600x1000x24" "$program"
else
  "$program"
fi
