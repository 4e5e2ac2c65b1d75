#!/usr/bin/env bash
# Native tests labelled "tsan" (channels, runtime, pipeline) under ThreadSanitizer.
set -euo pipefail
out="$1"
cd "$(dirname "$0")/../.."
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSTRELLE_WERROR=ON \
  -DOSTRELLE_SANITIZE=thread -DOSTRELLE_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER=g++ > "$out/configure.log"
cmake --build build/tsan -j"$(nproc)"
# A report is a failure, not a warning.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
ctest --test-dir build/tsan -L tsan -j"$(nproc)" --output-on-failure --output-junit "$out/native-tsan.xml"
