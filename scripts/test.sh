#!/usr/bin/env bash
# Runs every test suite in tests/suites/ in name order and ends with one line
# "N passed, N failed" summed over all of them. Each suite writes JUnit XML into
# the directory it is given; a suite that exits non-zero without reporting a
# failure is counted as one failed case, so nothing fails silently.
set -uo pipefail
cd "$(dirname "$0")/.."
results="$PWD/build/test-results"
rm -rf "$results"
mkdir -p "$results"

status=0
for suite in tests/suites/*.sh; do
  name=$(basename "$suite" .sh)
  echo "=== suite $name"
  mkdir -p "$results/$name"
  if ! bash "$suite" "$results/$name"; then
    status=1
    if ! grep -rqs -e '<failure' -e '<error' "$results/$name"; then
      cat > "$results/$name/suite-exit.xml" <<XML
<testsuites><testsuite name="$name"><testcase classname="$name" name="suite exited non-zero"><failure message="suite script failed"/></testcase></testsuite></testsuites>
XML
    fi
  fi
done

python3 scripts/junit-sum.py "$results" || status=1
exit $status
