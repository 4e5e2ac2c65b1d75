# Sourced by the benchmarks that start the local service: its settings with every port moved up by
# OSTRELLE_TEST_PORT_OFFSET (20000 unless set), so a benchmark runs beside a `make run` (the committed
# ports), a test run (10000) and another benchmark given an offset of its own. Runs from the repository's root.
if [ -z "${OSTRELLE_SETTINGS:-}" ]; then
  OSTRELLE_SETTINGS=$(OSTRELLE_TEST_PORT_OFFSET="${OSTRELLE_TEST_PORT_OFFSET:-20000}" scripts/test-settings.sh)
  export OSTRELLE_SETTINGS
fi
