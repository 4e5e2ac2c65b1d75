#!/usr/bin/env bash
# Runs every benchmark in the given build folder against a private PulseAudio server.
set -euo pipefail
build="${1:-build/release}"
cd "$(dirname "$0")/.."
export PULSE_RUNTIME_PATH="$PWD/build/pulse-bench"
trap 'scripts/pulse.sh stop' EXIT
scripts/pulse.sh start
status=0
for bench in $(find "$build/bench" -type f -executable -name '*_bench' | sort); do
  echo "=== $(basename "$bench")"
  "$bench" || status=1
done
echo "=== web first route"
bench/web/run.sh || status=1
echo "=== web timelines"
bench/web/timeline.sh || status=1
echo "=== recorder chunk to bubble"
bench/recorder/run.sh || status=1
echo "=== recorder one-hour meeting"
bench/meeting/run.sh || status=1
echo "=== recorder simultaneous meetings"
bench/meeting/meetings.sh || status=1
echo "=== desktop store ready"
bench/desktop/run.sh || status=1
echo "=== desktop timelines"
bench/desktop/timeline.sh || status=1
echo "=== desktop export and inbox"
bench/desktop/pages.sh || status=1
echo "=== desktop typing"
bench/desktop/typing.sh || status=1
echo "=== service"
bench/service/run.sh || status=1
echo "=== service faults and full disk"
bench/service/faults.sh || status=1
exit $status
