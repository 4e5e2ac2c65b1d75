#!/usr/bin/env bash
# The libFuzzer targets (clang, ASan + UBSan) for about a minute of CPU between them: the asset request
# handler and the local server's JSON reader; one JUnit case each.
set -euo pipefail
out="$1"
cd "$(dirname "$0")/../.."
# About a minute of fuzzing, half for each target, spread over two processes where there are two cores.
seconds="${OSTRELLE_FUZZ_SECONDS:-60}"
workers=1
if [ "$(nproc)" -ge 2 ]; then workers=2; fi
wall=$(( (seconds + 2 * workers - 1) / (2 * workers) ))
OSTRELLE_BUILD_LOG_DIR="$out" scripts/build-config.sh fuzz asset_serve_fuzz json_reader_fuzz > "$out/fuzz-build.log" \
  || { tail -n 50 "$out/fuzz-build.log"; exit 1; }

cases=""
failures=0
# run_fuzzer NAME BINARY SEEDS MAX_LEN: fuzzes for $wall seconds and adds one JUnit case.
run_fuzzer() {
  local name="$1" binary="$2" seeds="$3" max_len="$4"
  # libFuzzer writes new inputs into the first corpus folder; keep the committed seeds untouched.
  local work="build/fuzz/$name-corpus" log="$out/$name.log" start elapsed runs status=0 result="" message
  mkdir -p "$work"
  start=$(date +%s)
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    timeout $((wall + 120)) "$binary" -fork="$workers" -max_total_time="$wall" \
    -timeout=10 -max_len="$max_len" -artifact_prefix="build/fuzz/$name-" "$work" "$seeds" > "$log" 2>&1 || status=$?
  elapsed=$(( $(date +%s) - start ))
  # Fork mode's progress lines start with the number of inputs run so far.
  runs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#' || true)
  if [ "$status" -eq 0 ]; then
    echo "$name: ${runs:-?} runs in ${elapsed}s"
  else
    tail -40 "$log" >&2
    message=$(tail -5 "$log" | tr -d '<>&"' | tr '\n' ' ')
    result="<failure message=\"fuzzer exited with status $status\">$message</failure>"
    failures=$((failures + 1))
  fi
  cases+="<testcase classname=\"fuzz\" name=\"$name\" time=\"$elapsed\">$result</testcase>"
}

run_fuzzer asset_serve_fuzz build/fuzz/tests/assets/asset_serve_fuzz tests/assets/fuzz-corpus 512
# Long enough for texts past the 128-level limit, with room for strings around the brackets.
run_fuzzer json_reader_fuzz build/fuzz/tests/service_server/json_reader_fuzz tests/service_server/fuzz-corpus 4096

cat > "$out/fuzz.xml" <<XML
<testsuites><testsuite name="fuzz" tests="2" failures="$failures">$cases</testsuite></testsuites>
XML
[ "$failures" -eq 0 ]
