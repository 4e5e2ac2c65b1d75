#!/usr/bin/env bash
# Starts, stops and reports the local service: the Auth and Functions emulators, the
# Storage/AI/search server when its binary has been built, and the remote services' stand-ins.
#   emulators/service.sh start|stop|status|packages
# (packages: install and build the emulators' node packages only; other test code runs the same
# firebase-tools from there, so there is one copy.)
# Environment:
#   OSTRELLE_DATA_DIR  data directory (default <repo>/.data/service); tests use a temporary one
#   OSTRELLE_SETTINGS  settings file (default emulators/settings.json)
#   OSTRELLE_SERVER_BIN  the C++ server (default build/release/emulators/server/ostrelle-server)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
export OSTRELLE_DATA_DIR="${OSTRELLE_DATA_DIR:-$repo/.data/service}"
export OSTRELLE_SETTINGS="${OSTRELLE_SETTINGS:-$here/settings.json}"
server_bin="${OSTRELLE_SERVER_BIN:-$repo/build/release/emulators/server/ostrelle-server}"
run_dir="$OSTRELLE_DATA_DIR/run"
emulators_pid="$run_dir/emulators.pid"
server_pid="$run_dir/server.pid"
remotes_pid="$run_dir/remotes.pid"

setting() { node -e 'const s=require(process.argv[1]);console.log(process.argv[2].split(".").reduce((o,k)=>o[k],s))' "$OSTRELLE_SETTINGS" "$1"; }

# npm ci only when the installed tree is missing or older than the lock file.
# Every package's install script runs except re2's: it compiles RE2 and Abseil from source (minutes
# on a small machine) for superstatic, the hosting emulator's server, which we never start and which
# falls back to JavaScript patterns without it.
ensure_packages() {
  if [ ! -f "$here/node_modules/.package-lock.json" ] || [ "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]; then
    echo "service: installing the local service's npm packages (npm ci; some minutes the first time)"
    (cd "$here" && npm ci --no-audit --no-fund --loglevel=error --ignore-scripts)
    local scripted
    scripted=$(node -e 'const l=require(process.argv[1]);for(const[k,v]of Object.entries(l.packages))if(v.hasInstallScript&&k!=="node_modules/re2")console.log(k.replace(/^.*node_modules\//,""))' \
      "$here/package-lock.json" | sort -u)
    echo "service: building the packages' native parts (npm rebuild)"
    # shellcheck disable=SC2086
    (cd "$here" && npm rebuild --no-audit --no-fund --loglevel=error $scripted)
  fi
  build_functions
}

# The functions are compiled only when their sources, settings or installed packages changed since
# the last build; the stamp sits beside the output it describes.
build_functions() {
  local stamp="$here/functions/lib/.ostrelle-build-sha" inputs
  # A missing input (a tree without the functions' sources) only means the stamp never matches.
  inputs=$( (cd "$here" && { find functions/src functions/tsconfig.json functions/package.json package-lock.json \
    node_modules/.package-lock.json -type f -print0 2> /dev/null || true; } | sort -z | xargs -0 -r sha256sum) \
    | sha256sum | cut -d' ' -f1)
  if [ -f "$here/functions/lib/index.js" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$inputs" ]; then return 0; fi
  rm -f "$stamp"
  (cd "$here" && npm run --silent build)
  mkdir -p "$(dirname "$stamp")"
  echo "$inputs" > "$stamp"
}

alive() { [ -f "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# The functions emulator answers 401 UNAUTHENTICATED once our code is loaded.
functions_ready() {
  local url="http://$(setting host):$(setting ports.functions)/$(setting projectId)/$(setting region)/dailyInit"
  curl -s -m 2 -X POST -H 'Content-Type: application/json' -d '{"data":{}}' "$url" 2>/dev/null | grep -q UNAUTHENTICATED
}

# The server answers /health on its search port once all three of its ports listen.
server_ready() {
  [ -f "$server_pid" ] || return 0
  curl -s -m 2 "http://$(setting host):$(setting ports.search)/health" 2>/dev/null | grep -q '"ok"'
}

remotes_ready() { curl -s -m 2 "http://$(setting host):$(setting ports.remotes)/health" 2>/dev/null | grep -q '"ok"'; }

auth_ready() { curl -s -m 2 -o /dev/null -w '%{http_code}' "http://$(setting host):$(setting ports.auth)/" 2>/dev/null | grep -q 200; }

wait_ready() {
  local deadline=$((SECONDS + 120))
  until auth_ready && functions_ready && server_ready && remotes_ready; do
    if ! alive "$emulators_pid" || [ $SECONDS -ge $deadline ]; then
      echo "service: the emulators did not come up; last lines of $run_dir/emulators.log:" >&2
      tail -n 30 "$run_dir/emulators.log" >&2 || true
      stop_all
      return 1
    fi
    if [ -f "$server_pid" ] && ! alive "$server_pid"; then
      echo "service: the storage/AI/search server stopped; last lines of $run_dir/server.log:" >&2
      tail -n 30 "$run_dir/server.log" >&2 || true
      stop_all
      return 1
    fi
    if ! alive "$remotes_pid"; then
      echo "service: the remote stand-ins stopped; last lines of $run_dir/remotes.log:" >&2
      tail -n 30 "$run_dir/remotes.log" >&2 || true
      stop_all
      return 1
    fi
    sleep 0.5
  done
}

start_emulators() {
  for port in "$(setting ports.auth)" "$(setting ports.functions)" "$(setting ports.hub)"; do
    if port_busy "$port"; then
      echo "service: port $port is already in use; stop whatever holds it first" >&2
      return 1
    fi
  done
  node "$here/scripts/firebase-config.mjs" "$OSTRELLE_SETTINGS" "$run_dir/firebase.json"
  # Accounts live in the Auth emulator's memory: they are exported on a clean stop and read back here.
  local accounts="$OSTRELLE_DATA_DIR/accounts"
  local import=()
  [ -f "$accounts/firebase-export-metadata.json" ] && import=(--import "$accounts")
  # A session of its own, so stop can end the emulators and every worker they spawned.
  # exec keeps one pid from the subshell to the emulators' leader process.
  # The CLI finds "its" hub through a file named after the project in the temporary folder; a
  # folder of this data directory's own keeps a second service on the machine (another checkout, a
  # test run) from exporting the other one's accounts on exit.
  # One call at a time: by default the Functions emulator starts a new worker process for every call
  # that finds no idle one, so a burst of calls right after start-up spawns dozens of workers at once,
  # none of which loads within the emulator's 30 s on a small machine, and all of them stay alive
  # afterwards. With one call at a time each callable has at most one worker, loaded once.
  mkdir -p "$run_dir/tmp"
  (cd "$run_dir" && TMPDIR="$run_dir/tmp" NO_UPDATE_NOTIFIER=1 FUNCTIONS_EMULATOR_PARALLEL=1 exec setsid "$here/node_modules/.bin/firebase" emulators:start \
    --only auth,functions --project "$(setting projectId)" --config "$run_dir/firebase.json" \
    "${import[@]}" --export-on-exit "$accounts" > "$run_dir/emulators.log" 2>&1 < /dev/null) &
  echo $! > "$emulators_pid"
}

start_server() {
  rm -f "$server_pid"
  [ -x "$server_bin" ] || return 0
  for port in "$(setting ports.storage)" "$(setting ports.ai)" "$(setting ports.search)"; do
    if port_busy "$port"; then
      echo "service: port $port is already in use; stop whatever holds it first" >&2
      stop_all
      return 1
    fi
  done
  (exec setsid "$server_bin" --settings "$OSTRELLE_SETTINGS" --data-dir "$OSTRELLE_DATA_DIR" \
    > "$run_dir/server.log" 2>&1 < /dev/null) &
  echo $! > "$server_pid"
}

# Slack, Jira and Microsoft stand-ins (emulators/remotes), which production replaces by its settings,
# and the web app's stand-in, which serves web/dist.
start_remotes() {
  for port in "$(setting ports.remotes)" "$(setting ports.remotesTls)" "$(setting ports.webApp)"; do
    if port_busy "$port"; then
      echo "service: port $port is already in use; stop whatever holds it first" >&2
      stop_all
      return 1
    fi
  done
  (exec setsid node "$here/remotes/server.mjs" > "$run_dir/remotes.log" 2>&1 < /dev/null) &
  echo $! > "$remotes_pid"
}

stop_one() {
  local pid_file="$1"
  alive "$pid_file" || { rm -f "$pid_file"; return 0; }
  local pid; pid="$(cat "$pid_file")"
  # The leader first, so it can export the accounts and end its workers itself; then the rest.
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$pid" 2>/dev/null || true
  rm -f "$pid_file"
}

stop_all() { stop_one "$remotes_pid"; stop_one "$server_pid"; stop_one "$emulators_pid"; }

case "${1:-}" in
  start)
    mkdir -p "$run_dir"
    if alive "$emulators_pid"; then echo "service: already running"; exit 0; fi
    ensure_packages
    echo "service: starting the emulators and the storage/AI/search server, waiting until they answer"
    start_emulators
    start_server
    start_remotes
    wait_ready
    server_note="no storage/AI/search server (not built at $server_bin)"
    [ -f "$server_pid" ] && server_note="search on $(setting ports.search)"
    echo "service: auth on $(setting ports.auth), functions on $(setting ports.functions), $server_note, data in $OSTRELLE_DATA_DIR"
    ;;
  packages)
    ensure_packages
    ;;
  stop)
    stop_all
    echo "service: stopped"
    ;;
  status)
    if alive "$emulators_pid" && auth_ready && functions_ready && server_ready && remotes_ready; then echo "service: running"; else echo "service: not running"; exit 1; fi
    ;;
  *)
    echo "usage: $0 start|stop|status|packages" >&2
    exit 2
    ;;
esac
