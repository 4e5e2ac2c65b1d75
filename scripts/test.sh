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

# The sanitizer and fuzz builds, at idle priority in the background: on two cores they cost more
# than a third of a cold run's compiling, and the service, browser and desktop suites, which run
# first, leave a core idle for much of their time. A suite that reaches one of these folders waits
# for its build (scripts/build-config.sh locks each folder) and then finds it up to date; a build
# that fails here fails again, with its log, in the suite that needs it.
if chrt --idle 0 true 2> /dev/null; then idle=(chrt --idle 0); else idle=(nice -n 19); fi
# A process group of its own for the kill at exit, but not a session of its own: the kernel's
# autogroups would give a new session an equal share of the CPU beside the suites, whatever its priority.
set -m
"${idle[@]}" bash -c '
  scripts/build-config.sh asan tests_unit ostrelle_service_server make_test_chunk
  scripts/build-config.sh tsan tests_tsan
  scripts/build-config.sh fuzz asset_serve_fuzz json_reader_fuzz' > "$results/background-builds.log" 2>&1 &
background=$!
set +m
trap 'kill -- -$background 2> /dev/null || kill $background 2> /dev/null || true' EXIT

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

wait "$background" 2> /dev/null || true
echo "=== wall time per suite (m:ss)"
printf '%s\n' "${times[@]}"
printf '%-18s %6s\n' total "$(clock $((SECONDS - run_start)))"
python3 scripts/junit-sum.py "$results" || status=1
exit $status
