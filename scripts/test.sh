#!/usr/bin/env bash
# Runs every test suite in tests/suites/ in name order and ends with one line
# "N passed, N failed" summed over all of them. Each suite writes JUnit XML into
# the directory it is given; a suite that exits non-zero without reporting a
# failure is counted as one failed case, so nothing fails silently. Before that line it prints each
# suite's wall time, so the cost of every suite shows in the run's closing lines.
set -uo pipefail
cd "$(dirname "$0")/.."
results="$PWD/build/test-results"
rm -rf "$results"
mkdir -p "$results"

clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

# The suites that drive the local service share one start of it (tests/suites/lib/service.sh);
# it stops after the last suite.
OSTRELLE_SHARED_SERVICE="$(mktemp -d)"
export OSTRELLE_SHARED_SERVICE
stop_service() {
  OSTRELLE_DATA_DIR="$OSTRELLE_SHARED_SERVICE" emulators/service.sh stop > /dev/null 2>&1 || true
  rm -rf "$OSTRELLE_SHARED_SERVICE"
}
trap stop_service EXIT

status=0
times=()
run_start=$SECONDS
for suite in tests/suites/*.sh; do
  name=$(basename "$suite" .sh)
  echo "=== suite $name"
  mkdir -p "$results/$name"
  suite_start=$SECONDS
  suite_ok=true
  bash "$suite" "$results/$name" || suite_ok=false
  times+=("$(printf '%-18s %6s' "$name" "$(clock $((SECONDS - suite_start)))")")
  if ! $suite_ok; then
    status=1
    if ! grep -rqs -e '<failure' -e '<error' "$results/$name"; then
      cat > "$results/$name/suite-exit.xml" <<XML
<testsuites><testsuite name="$name"><testcase classname="$name" name="suite exited non-zero"><failure message="suite script failed"/></testcase></testsuite></testsuites>
XML
    fi
  fi
done

stop_service
echo "=== wall time per suite (m:ss)"
printf '%s\n' "${times[@]}"
printf '%-18s %6s\n' total "$(clock $((SECONDS - run_start)))"
python3 scripts/junit-sum.py "$results" || status=1
exit $status
