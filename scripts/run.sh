#!/usr/bin/env bash
# Starts the local service with the demo account, then the program. Until the desktop shell
# exists, the service stays up in the foreground (for the web client in a browser) until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
emulators/service.sh start
trap 'emulators/service.sh stop' EXIT
(cd emulators && npm run --silent seed)
if [ -x "$build/shell/ostrelle" ]; then
  "$build/shell/ostrelle"
else
  echo "ostrelle: the desktop shell is not built yet; the local service runs until Ctrl-C." >&2
  while emulators/service.sh status > /dev/null; do sleep 5; done
fi
