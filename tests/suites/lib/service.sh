# shellcheck shell=bash
# Sourced by the suites that drive the local service (30, 50 and 62), after they built the
# functional build's server:
#   service_up [LOG]   the service runs when it returns (start output to LOG, default stdout)
#   service_down       call from the suite's exit trap
# Under scripts/test.sh the run shares one start: OSTRELLE_SHARED_SERVICE names the data directory,
# the first suite that needs the service starts it, later ones find it running (or start it again
# if a suite left it stopped), and test.sh stops it after the last suite. A suite run on its own
# starts the service on a scratch data directory and stops it on exit.
service_repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
export OSTRELLE_SERVER_BIN="$service_repo/build/functional/emulators/server/ostrelle-server"
service_owned=""

service_up() {
  local log="${1:-/dev/stdout}"
  if [ -n "${OSTRELLE_SHARED_SERVICE:-}" ]; then
    export OSTRELLE_DATA_DIR="$OSTRELLE_SHARED_SERVICE"
    mkdir -p "$OSTRELLE_DATA_DIR"
    if "$service_repo/emulators/service.sh" status > /dev/null 2>&1; then
      echo "service: shared with the earlier suites, data in $OSTRELLE_DATA_DIR" >> "$log"
      return 0
    fi
    # Whatever is left of a service that stopped answering goes first (stop is quiet when none runs).
    "$service_repo/emulators/service.sh" stop > /dev/null 2>&1 || true
  else
    OSTRELLE_DATA_DIR="$(mktemp -d)"
    export OSTRELLE_DATA_DIR
    service_owned="$OSTRELLE_DATA_DIR"
  fi
  "$service_repo/emulators/service.sh" start >> "$log"
}

service_down() {
  [ -n "$service_owned" ] || return 0
  "$service_repo/emulators/service.sh" stop > /dev/null || true
  rm -rf "$service_owned"
  service_owned=""
}
