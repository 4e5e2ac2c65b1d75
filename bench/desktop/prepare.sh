# Sourced by the desktop benchmarks: `prepare CONFIG TARGET...` builds the web client and the targets
# in build/CONFIG, and starts the local service with that folder's server on a scratch data
# directory, stopped again when the benchmark exits. Runs from the repository's root.
prepare() {
  local config="$1"
  shift
  . bench/service-ports.sh
  scripts/build-web.sh > /dev/null
  scripts/build-config.sh "$config" "$@" ostrelle_service_server > /dev/null
  bench_data_dir=$(mktemp -d)
  export OSTRELLE_DATA_DIR="$bench_data_dir"
  export OSTRELLE_SERVER_BIN="$PWD/build/$config/emulators/server/ostrelle-server"
  trap '"$PWD/emulators/service.sh" stop > /dev/null || true; rm -rf "$bench_data_dir"' EXIT
  emulators/service.sh start > /dev/null
}
