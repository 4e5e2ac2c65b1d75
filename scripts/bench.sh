#!/usr/bin/env bash
# Runs every benchmark of a release build and prints their figures.
set -euo pipefail
build="${1:-build/release}"
cd "$(dirname "$0")/.."
for bench in $(find "$build/bench" -type f -executable -name '*_bench' | sort); do
  echo "=== $(basename "$bench")"
  "$bench"
done
