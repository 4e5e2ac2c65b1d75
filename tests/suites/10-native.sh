#!/usr/bin/env bash
# Native unit tests: warnings as errors, under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
out="$1"
cd "$(dirname "$0")/../.."
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSTRELLE_WERROR=ON \
  -DOSTRELLE_SANITIZE=address -DOSTRELLE_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER=g++ > "$out/configure.log"
cmake --build build/asan -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan -LE functional -j"$(nproc)" --output-on-failure --output-junit "$out/native.xml"
