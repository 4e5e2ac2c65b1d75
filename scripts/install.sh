#!/usr/bin/env bash
# Installs the built program for this user (PREFIX, default ~/.local) and registers its link scheme.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
prefix="${PREFIX:-$HOME/.local}"
install -D -m 0755 "$build/src/ostrelle" "$prefix/bin/ostrelle"
scripts/register-scheme.sh "$prefix/bin/ostrelle"
