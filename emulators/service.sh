#!/usr/bin/env bash
# Starts, stops and reports the local service: the Auth and Functions emulators, the accounts keeper
# in front of the Auth emulator, the Storage/AI/search server when its binary has been built, and the
# remote services' stand-ins.
#   emulators/service.sh start|stop|status|ports|packages
# start starts what is not running (a crashed part comes back, the running ones are kept); stop ends
# every process of the service, each by its process group; ports checks that every port the settings
# name is free or held by this service, and names the process that holds one.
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
accounts="$OSTRELLE_DATA_DIR/accounts"

setting() { node -e 'const s=require(process.argv[1]);console.log(process.argv[2].split(".").reduce((o,k)=>o[k],s))' "$OSTRELLE_SETTINGS" "$1"; }

# The parts of the service, in the order they start, and the ports each one opens.
parts=(emulators accounts server remotes)
ports_of() {
  case "$1" in
    emulators) echo authEmulator functions hub logging tasks eventarc ;;
    accounts) echo auth ;;
    server) echo storage ai search ;;
    remotes) echo remotes remotesTls webApp ;;
  esac
}
pid_file() { echo "$run_dir/$1.pid"; }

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
  # functions/src/contract is the build's copy of ../contract, which counts instead.
  inputs=$( (cd "$here" && { find functions/src functions/tsconfig.json functions/package.json functions/copy-contract.mjs \
    package-lock.json node_modules/.package-lock.json ../contract -path functions/src/contract -prune -o -type f -print0 \
    2> /dev/null || true; } | sort -z | xargs -0 -r sha256sum) \
    | sha256sum | cut -d' ' -f1)
  if [ -f "$here/functions/lib/index.js" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$inputs" ]; then return 0; fi
  rm -f "$stamp"
  (cd "$here" && npm run --silent build)
  mkdir -p "$(dirname "$stamp")"
  echo "$inputs" > "$stamp"
}

# Each part runs as the leader of a session of its own (setsid), so its pid is its session's and its
# process group's id. A pid whose process is gone, is a zombie, or leads no session of that id (the
# pid was reused) counts as stopped.
leader_alive() {
  local pid="$1" stat rest
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  read -r stat < "/proc/$pid/stat" 2> /dev/null || return 1
  rest=${stat##*) }
  # shellcheck disable=SC2086
  set -- $rest
  [ "$1" != Z ] && [ "$1" != X ] && [ "$4" = "$pid" ]
}
alive() { [ -f "$(pid_file "$1")" ] && leader_alive "$(cat "$(pid_file "$1")")"; }

# Processes still in a part's process group, its leader gone or not (a crashed emulator's workers).
group_members() {
  ps -eo pid=,pgid=,stat= | awk -v g="$1" '$2 == g && $3 !~ /^Z/ { print $1 }'
}

# The process listening on a loopback TCP port, read from /proc: "name (pid N)", or empty.
port_holder() {
  local hex inode fd pid
  hex=$(printf '%04X' "$1")
  inode=$(awk -v p=":$hex" '$2 ~ p"$" && $4 == "0A" { print $10; exit }' /proc/net/tcp /proc/net/tcp6 2> /dev/null)
  [ -n "$inode" ] && [ "$inode" != 0 ] || return 0
  fd=$(find /proc/[0-9]*/fd -lname "socket:\[$inode\]" -print -quit 2> /dev/null)
  [ -n "$fd" ] || return 0
  pid=${fd#/proc/}
  pid=${pid%%/*}
  echo "$(tr '\0' ' ' < "/proc/$pid/cmdline" 2> /dev/null | cut -c1-100 | sed 's/ *$//') (pid $pid)"
}

port_busy() { (exec 3<> "/dev/tcp/$(setting host)/$1") 2> /dev/null; }

# Every port the settings name, once each: two parts given one port would fail at start, or worse,
# answer for each other.
check_distinct() {
  node -e '
    const ports = require(process.argv[1]).ports, seen = new Map();
    let bad = 0;
    for (const [name, port] of Object.entries(ports)) {
      if (!Number.isInteger(port) || port < 1 || port > 65535) { console.error(`service: ports.${name} is not a port: ${port}`); bad = 1; }
      else if (seen.has(port)) { console.error(`service: ports.${name} and ports.${seen.get(port)} are both ${port}`); bad = 1; }
      seen.set(port, name);
    }
    process.exit(bad);' "$OSTRELLE_SETTINGS"
}

# The ports of the parts that are not running must be free; each held one is named with its holder.
check_ports() {
  check_distinct || return 1
  local part name port holder held=0
  for part in "$@"; do
    for name in $(ports_of "$part"); do
      port=$(setting "ports.$name")
      if port_busy "$port"; then
        holder=$(port_holder "$port")
        echo "service: port $port (ports.$name in $OSTRELLE_SETTINGS) is already in use by ${holder:-a process this user cannot see}; stop it first, or move the port in the settings" >&2
        held=1
      fi
    done
  done
  return $held
}

stopped_parts() {
  local part
  for part in "${parts[@]}"; do
    [ "$part" = server ] && [ ! -x "$server_bin" ] && continue
    alive "$part" || echo "$part"
  done
}

# Each start keeps the logs of the runs before it: emulators.log is this run's, .1 the one before.
rotate_log() {
  local log="$run_dir/$1.log" n
  for n in 4 3 2 1; do [ -f "$log.$n" ] && mv -f "$log.$n" "$log.$((n + 1))"; done
  [ -f "$log" ] && mv -f "$log" "$log.1"
  return 0
}

# Runs a part as the leader of its own session, its output through log-writer.mjs, so a full disk
# costs log lines but never the process. exec keeps one pid from the subshell to the part itself.
launch() {
  local part="$1"
  shift
  rotate_log "$part"
  (exec setsid bash -c 'log="$1"; shift; exec "$@" > >(exec node "'"$here"'/scripts/log-writer.mjs" "$log" > /dev/null 2>&1) 2>&1' \
    _ "$run_dir/$part.log" "$@" < /dev/null) &
  local pid=$!
  echo "$pid" > "$(pid_file "$part")"
  # Until the child has called setsid it leads no session and would read as stopped.
  for _ in $(seq 1 100); do
    leader_alive "$pid" || [ ! -e "/proc/$pid" ] || { sleep 0.05; continue; }
    break
  done
}

start_emulators() {
  node "$here/scripts/firebase-config.mjs" "$OSTRELLE_SETTINGS" "$run_dir/firebase.json"
  # Accounts live in the Auth emulator's memory; the accounts keeper writes them to disk after every
  # change, and they are read back here.
  local import=()
  [ -f "$accounts/firebase-export-metadata.json" ] && import=(--import "$accounts")
  # The CLI finds "its" hub through a file named after the project in the temporary folder; a
  # folder of this data directory's own keeps a second service on the machine (another checkout, a
  # test run) from reaching the other one.
  # One call at a time: by default the Functions emulator starts a new worker process for every call
  # that finds no idle one, so a burst of calls right after start-up spawns dozens of workers at once,
  # none of which loads within the emulator's 30 s on a small machine, and all of them stay alive
  # afterwards. With one call at a time each callable has at most one worker, loaded once.
  mkdir -p "$run_dir/tmp"
  (cd "$run_dir" && export TMPDIR="$run_dir/tmp" NO_UPDATE_NOTIFIER=1 FUNCTIONS_EMULATOR_PARALLEL=1 && launch emulators \
    "$here/node_modules/.bin/firebase" emulators:start --only auth,functions --project "$(setting projectId)" \
    --config "$run_dir/firebase.json" "${import[@]}")
}

start_part() {
  case "$1" in
    emulators) start_emulators ;;
    accounts) launch accounts node "$here/scripts/accounts-keeper.mjs" ;;
    server) launch server "$server_bin" --settings "$OSTRELLE_SETTINGS" --data-dir "$OSTRELLE_DATA_DIR" ;;
    remotes) launch remotes node "$here/remotes/server.mjs" ;;
  esac
}

# The functions emulator answers 401 UNAUTHENTICATED once our code is loaded.
functions_ready() {
  local url="http://$(setting host):$(setting ports.functions)/$(setting projectId)/$(setting region)/dailyInit"
  curl -s -m 2 -X POST -H 'Content-Type: application/json' -d '{"data":{}}' "$url" 2> /dev/null | grep -q UNAUTHENTICATED
}
# The server answers /health on its search port once all three of its ports listen.
server_ready() { curl -s -m 2 "http://$(setting host):$(setting ports.search)/health" 2> /dev/null | grep -q '"ok"'; }
remotes_ready() { curl -s -m 2 "http://$(setting host):$(setting ports.remotes)/health" 2> /dev/null | grep -q '"ok"'; }
auth_on() { curl -s -m 2 -o /dev/null -w '%{http_code}' "http://$(setting host):$1/" 2> /dev/null | grep -q 200; }
emulators_ready() { auth_on "$(setting ports.authEmulator)" && functions_ready; }
accounts_ready() { auth_on "$(setting ports.auth)"; }
part_ready() { "${1}_ready"; }

wait_ready() {
  local deadline=$((SECONDS + 120)) part pending
  while :; do
    pending=0
    for part in "$@"; do
      if ! alive "$part"; then
        echo "service: the $part part stopped; last lines of $run_dir/$part.log:" >&2
        tail -n 30 "$run_dir/$part.log" >&2 || true
        return 1
      fi
      part_ready "$part" || pending=1
    done
    [ $pending = 0 ] && return 0
    if [ $SECONDS -ge $deadline ]; then
      echo "service: not all of $* answered within 120 s; see the logs in $run_dir" >&2
      return 1
    fi
    sleep 0.5
  done
}

# Ends a part: TERM to its whole process group (the emulators end their workers and the log writer
# its log), then KILL to whatever is left of the group, the leader gone or not.
stop_part() {
  local file pid
  file=$(pid_file "$1")
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  if [[ "$pid" =~ ^[0-9]+$ ]] && { leader_alive "$pid" || [ -n "$(group_members "$pid")" ]; }; then
    kill -TERM -- "-$pid" 2> /dev/null || true
    for _ in $(seq 1 300); do
      [ -z "$(group_members "$pid")" ] && break
      sleep 0.1
    done
    kill -KILL -- "-$pid" 2> /dev/null || true
    for _ in $(seq 1 50); do
      [ -z "$(group_members "$pid")" ] && break
      sleep 0.1
    done
  fi
  rm -f "$file"
}

# Writes the accounts once more before the keeper stops; says so when that fails.
save_accounts() {
  alive accounts || return 0
  local reply
  reply=$(curl -s -m 60 -X POST "http://$(setting host):$(setting ports.auth)/ostrelle/accounts:save" 2>&1) || true
  if ! grep -q '"message":"OK"' <<< "$reply"; then
    echo "service: the accounts could not be written: $(sed -n 's/.*"message":"\([^"]*\)".*/\1/p' <<< "$reply" | head -n 1)${reply:+}" >&2
    echo "service: $accounts keeps the accounts as last written" >&2
    return 1
  fi
}

stop_all() {
  local status=0 part
  save_accounts || status=1
  for part in remotes server accounts emulators; do stop_part "$part"; done
  return $status
}

case "${1:-}" in
  start)
    mkdir -p "$run_dir"
    mapfile -t stopped < <(stopped_parts)
    if [ ${#stopped[@]} = 0 ]; then echo "service: already running"; exit 0; fi
    # The keeper saves what the running emulators hold, so it never runs beside emulators that are
    # still reading the accounts back.
    if [[ " ${stopped[*]} " == *" emulators "* ]] && [[ " ${stopped[*]} " != *" accounts "* ]]; then
      stop_part accounts
      stopped+=(accounts)
    fi
    # What is left of a crashed part (a dead emulator's workers holding the database) goes first.
    for part in "${stopped[@]}"; do stop_part "$part"; done
    check_ports "${stopped[@]}" || exit 1
    ensure_packages
    echo "service: starting ${stopped[*]}, waiting until they answer"
    early=()
    for part in "${stopped[@]}"; do [ "$part" != accounts ] && early+=("$part"); done
    # On a failure only what this start started is stopped again.
    for part in "${early[@]}"; do start_part "$part"; done
    if ! wait_ready "${early[@]}"; then for part in "${stopped[@]}"; do stop_part "$part"; done; exit 1; fi
    if [[ " ${stopped[*]} " == *" accounts "* ]]; then
      start_part accounts
      if ! wait_ready accounts; then for part in "${stopped[@]}"; do stop_part "$part"; done; exit 1; fi
    fi
    server_note="no storage/AI/search server (not built at $server_bin)"
    [ -x "$server_bin" ] && server_note="search on $(setting ports.search)"
    echo "service: auth on $(setting ports.auth), functions on $(setting ports.functions), $server_note, data in $OSTRELLE_DATA_DIR"
    ;;
  ports)
    mkdir -p "$run_dir"
    mapfile -t stopped < <(stopped_parts)
    check_ports "${stopped[@]}"
    ;;
  packages)
    ensure_packages
    ;;
  stop)
    if stop_all; then echo "service: stopped"; else
      echo "service: stopped, but the accounts made since the last write are lost" >&2
      exit 1
    fi
    ;;
  status)
    all=1
    for part in "${parts[@]}"; do
      [ "$part" = server ] && [ ! -x "$server_bin" ] && continue
      alive "$part" && part_ready "$part" || all=0
    done
    if [ $all = 1 ]; then echo "service: running"; else echo "service: not running"; exit 1; fi
    ;;
  *)
    echo "usage: $0 start|stop|status|ports|packages" >&2
    exit 2
    ;;
esac
