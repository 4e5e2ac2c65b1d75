#!/usr/bin/env bash
# The asset request handler under libFuzzer (clang, ASan + UBSan) for about a minute of CPU; one JUnit case.
set -euo pipefail
out="$1"
cd "$(dirname "$0")/../.."
# About a minute of fuzzing, spread over two processes where there are two cores.
seconds="${OSTRELLE_FUZZ_SECONDS:-60}"
workers=1
if [ "$(nproc)" -ge 2 ]; then workers=2; fi
wall=$(( (seconds + workers - 1) / workers ))
OSTRELLE_BUILD_LOG_DIR="$out" scripts/build-config.sh fuzz asset_serve_fuzz > "$out/fuzz-build.log" \
  || { tail -n 50 "$out/fuzz-build.log"; exit 1; }

# libFuzzer writes new inputs into the first corpus folder; keep the committed seeds untouched.
work=build/fuzz/asset-corpus
mkdir -p "$work"
log="$out/asset-serve-fuzz.log"
start=$(date +%s)
status=0
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  timeout $((wall + 120)) build/fuzz/tests/assets/asset_serve_fuzz -fork="$workers" -max_total_time="$wall" \
  -timeout=10 -max_len=512 -artifact_prefix=build/fuzz/ "$work" tests/assets/fuzz-corpus > "$log" 2>&1 || status=$?
elapsed=$(( $(date +%s) - start ))
# Fork mode's progress lines start with the number of inputs run so far.
runs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#' || true)

if [ "$status" -eq 0 ]; then
  result=""
  echo "asset_serve_fuzz: ${runs:-?} runs in ${elapsed}s"
else
  tail -40 "$log" >&2
  message=$(tail -5 "$log" | tr -d '<>&"' | tr '\n' ' ')
  result="<failure message=\"fuzzer exited with status $status\">$message</failure>"
fi
cat > "$out/fuzz.xml" <<XML
<testsuites><testsuite name="fuzz" tests="1" failures="$([ "$status" -eq 0 ] && echo 0 || echo 1)"><testcase classname="fuzz" name="asset_serve_fuzz" time="$elapsed">$result</testcase></testsuite></testsuites>
XML
exit "$status"
