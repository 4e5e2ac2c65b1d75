#!/usr/bin/env bash
# Desktop shell end to end: the real program built with the fixture pages, under an Xvfb server and a
# private PulseAudio server that this suite starts and stops itself.
set -euo pipefail
out="$1"
cd "$(dirname "$0")/../.."
if [ ! -f context/assets/CMakeLists.txt ]; then
  # The fixture build embeds its pages with the asset table; without it there is no program to run.
  echo "60-shell: the asset table (context/assets) is not in this tree yet; the end-to-end build needs it." >&2
  echo "60-shell: not run." >&2
  exit 0
fi
cmake -S . -B build/functional -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTRELLE_WERROR=ON \
  -DOSTRELLE_BUILD_BENCH=OFF > "$out/configure.log"
cmake --build build/functional -j"$(nproc)" --target ostrelle_shell_e2e
export PULSE_RUNTIME_PATH="$PWD/build/pulse-shell"
trap 'scripts/pulse.sh stop' EXIT
scripts/pulse.sh start
timeout 300 python3 tests/shell/e2e.py build/functional/tests/shell/ostrelle_shell_e2e "$out/shell-e2e.xml" \
  "$out/shell-window.png"
