#!/usr/bin/env bash
# Configures one named build configuration in build/NAME and builds the given targets there.
#
#   scripts/build-config.sh NAME [-DVAR=VALUE ...] [TARGET ...]
#
# The target --generated stands for every source file the build generates (the lint suite needs
# them, and no compiled object).
#
# Every suite, the Makefile and the desktop checks build through here, so each configuration has one
# set of settings and one folder that all of them share: a suite that needs a target another suite
# already built pays only Ninja's up-to-date check. CMake runs again only when the folder is new or
# the settings (with the extra -D values) differ from the last configure; Ninja itself re-runs CMake
# when a CMakeLists.txt changed. Without targets, everything of the configuration is built.
# A -D value stays in the folder's cache until it is given again: a caller that sets one (the update
# checks in build/desktop-update) gives all of its values on every call.
#
# Configurations:
#   release     RelWithDebInfo with benchmarks (make build, make run, make bench)
#   functional  RelWithDebInfo, warnings as errors: the functional, shell, plugin, service and desktop suites
#   asan        clang, Debug under AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors
#   tsan        clang, Debug under ThreadSanitizer, warnings as errors
# (The sanitizer builds use clang: it compiles these Debug units in about half the time g++ takes,
# and g++ still checks every product unit with warnings as errors in the functional build.)
#   fuzz        clang, ASan + UBSan, with the libFuzzer targets
# The three clang configurations compile their sources in batches (cmake/Unity.cmake); the
# functional build, whose compile commands clang-tidy reads, compiles each unit alone.
#   desktop-update  the functional settings; the update checks add their feed, key and version
# Output: the configure log goes to $OSTRELLE_BUILD_LOG_DIR/NAME-configure.log when that is set.
set -euo pipefail
cd "$(dirname "$0")/.."
name="${1:?usage: build-config.sh NAME [-DVAR=VALUE ...] [TARGET ...]}"
shift

werror=(-DOSTRELLE_WERROR=ON)
unity=(-DOSTRELLE_UNITY=ON)
case "$name" in
  release) settings=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  functional | desktop-update) settings=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "${werror[@]}" -DOSTRELLE_BUILD_BENCH=OFF) ;;
  asan) settings=(-DCMAKE_BUILD_TYPE=Debug "${werror[@]}" -DOSTRELLE_SANITIZE=address -DOSTRELLE_BUILD_BENCH=OFF
                  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${unity[@]}") ;;
  tsan) settings=(-DCMAKE_BUILD_TYPE=Debug "${werror[@]}" -DOSTRELLE_SANITIZE=thread -DOSTRELLE_BUILD_BENCH=OFF
                  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${unity[@]}") ;;
  fuzz) settings=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTRELLE_FUZZ=ON -DOSTRELLE_SANITIZE=address
                  -DOSTRELLE_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${unity[@]}") ;;
  *) echo "build-config.sh: unknown configuration '$name'" >&2; exit 2 ;;
esac

# Every configuration compiles through ccache when it is installed. The update checks build the
# program again in build/desktop-update with other deployment values, and that folder takes the
# functional build's object for every unit those values do not reach; a CI machine that keeps its
# cache (\$CCACHE_DIR) between runs recompiles only the units a change reaches, in every
# configuration. Paths count relative to the checkout, so folders and fresh clones share objects.
if command -v ccache > /dev/null; then
  settings+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
fi

targets=()
generated=false
for arg in "$@"; do
  case "$arg" in
    -D*) settings+=("$arg") ;;
    --generated) generated=true ;;
    *) targets+=(--target "$arg") ;;
  esac
done

dir="build/$name"
stamp="$dir/.ostrelle-configure"
# One configure or build at a time per folder: scripts/test.sh builds the sanitizer folders in the
# background while the suites run, and a suite that needs one of them waits here until it is done.
mkdir -p build
exec 9> "build/.$name.lock"
flock 9
wanted=$(printf '%s\n' "${settings[@]}")
if [ ! -f "$dir/build.ninja" ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
  rm -f "$stamp"
  # Not "> /dev/stdout": when the caller's output is a file, reopening it would truncate it.
  if [ -n "${OSTRELLE_BUILD_LOG_DIR:-}" ]; then
    log="$OSTRELLE_BUILD_LOG_DIR/$name-configure.log"
    cmake -S . -B "$dir" -G Ninja "${settings[@]}" > "$log" || { tail -n 50 "$log" >&2; exit 1; }
  else
    cmake -S . -B "$dir" -G Ninja "${settings[@]}"
  fi
  printf '%s\n' "$wanted" > "$stamp"
fi
if $generated; then
  for file in $(grep -E '^build .*: CUSTOM_COMMAND' "$dir/build.ninja" | sed -E 's/^build //; s/ \|.*//; s/:.*//' \
    | tr ' ' '\n' | grep -E '\.(h|hpp|c|cc|cpp)$'); do
    targets+=(--target "$file")
  done
fi
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
